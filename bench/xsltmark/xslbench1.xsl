<?xml version="1.0"?>

<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output encoding="utf-8"/>
<xsl:template match="/">
<!--<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0 Transitional//EN">-->
<!-- saved from url=(0042)http://www.tfi-technology.com/products.htm -->
<HTML>
  <HEAD>
    <TITLE>TFI Technology Products</TITLE>
    <META content="text/html; charset=windows-1252" http-equiv="Content-Type"/>
    <META content="Memory, Boost, Performance, Memory+, Memory Plus, Crash Protection, StayAlive, Crash, Protector, Crash Protector, TFI, TFI Technology, WatchOut , Access Violation, General Protection Fault, Application Hang, GPF, Screen Freeze, Freeze, Page Fault, Application Recovery, Crash of the Week, Well Known Bug, Bug, Cache, RAM, Virtual Memory, VCache, Memory Tuning, SIMMS, Page File, page faults" name="keywords"/>
    <META content="TFI Technology Ltd, Home of StayAlive, the premier crash protection software and Memory+ the total memory control system." name="description"/>
    <META content="MSHTML 5.00.2920.0" name="GENERATOR"/>
    <META content="(c) 1998-2000, TFI Technology Ltd" name="copyright"/>
    <META content="TFI Technology" name="author"/>
    <META content="1 day" name="revisit-after"/>
    <META content="ALL" name="Robot"/>
    <META content="General" name="rating"/>
    <META content="TFI Technology Ltd Home of StayAlive, the premier crash protection software." name="DC.Title"/>
    <META content="TFI Technology" name="DC.Creator"/>
    <META content="TFI Technology Ltd Home of StayAlive, the premier crash protection software." name="DC.Description"/>
    <META content="TFI Technology" name="DC.Publisher"/>
    <META content="TFI Technology" name="DC.Contributors"/>
    <SCRIPT language="JavaScript">
<![CDATA[ 

	if (document.images)
	{
		var imgBannerPreload = new Image();
		imgBannerPreload.src="images/AboutBanner.gif";

		var imgWaterMarkPreload = new Image();
		imgWaterMarkPreload.src="images/WaterMark.gif";

		var imgAboutPreload = new Image();
		imgAboutPreload.src="images/abouttfism.gif";
		var imgAboutSelPreload = new Image();
		imgAboutSelPreload.src = "images/abouttfism_sel.gif"

		var imgBuyNowPreload = new Image();
		imgBuyNowPreload.src="images/buynowsm.gif";
		var imgBuyNowSelPreload = new Image();
		imgBuyNowSelPreload.src = "images/buynowsm_sel.gif"

		var imgDownloadsPreload = new Image();
		imgDownloadsPreload.src="images/downloadssm.gif";
		var imgDownloadsSelPreload = new Image();
		imgDownloadsSelPreload.src = "images/downloadssm_sel.gif"

		var imgProductsPreload = new Image();
		imgProductsPreload.src="images/productssm.gif";
		var imgProductsSelPreload = new Image();
		imgProductsSelPreload.src = "images/productssm_sel.gif"

		var imgNewswirePreload = new Image();
		imgNewswirePreload.src="images/newswiresm.gif";
		var imgNewswireSelPreload = new Image();
		imgNewswireSelPreload.src = "images/newswiresm_sel.gif"
	}

function img_preload(imgName)
{
	if (document.images)
	{
		var imgPreload = new Image();
		imgPreload.src="images/" + imgName;
	}
}

function act(imgName)
{
	if (document.images)
	{
		document.images[imgName].src = eval("img" + imgName + "SelPreload.src");
	}
}

function inact(imgName)
{
	if (document.images)
	{
		document.images[imgName].src = eval("img" + imgName + "Preload.src");
	}
}
//
]]>
</SCRIPT>
  </HEAD>
  <BODY background="TFI Technology Products_files/WaterMark.gif" bgColor="#ffffff" bgProperties="fixed">
    <TABLE border="0" cellPadding="0" cellSpacing="0" height="516" width="125">
      <TBODY>
        <TR>
          <TD colSpan="2" height="95">
            <!--webbot bot="ImageMap" startspan
    rectangle="(0,5) (68,94) index.htm" src="images/ProductsBanner.gif" width="569"
    height="97" border="0" alt="TFI Technology Products" -->
            <MAP name="FrontPageMap0">
              <AREA href="http://www.tfi-technology.com/index.htm"/>
            </MAP>
            <IMG alt="TFI Technology Products" border="0" height="97" src="TFI Technology Products_files/ProductsBanner.gif" useMap="#FrontPageMap0" width="569"/>
            <!--webbot bot="ImageMap"
    i-checksum="26" endspan -->
          </TD>
        </TR>
        <TR>
          <TD align="left" height="450" vAlign="top" width="100">
            <TABLE border="0" cellPadding="4" cellSpacing="0" width="100%">
              <TBODY>
                <TR>
                  <TD height="223" vAlign="top" width="6%">  
                    <P>
                      <IMG align="middle" height="120" src="TFI Technology Products_files/vbarsm.gif" width="3"/>
                    </P>
                  </TD>
                  <TD background="TFI Technology Products_files/bar2.gif" height="223" vAlign="top" width="94%">  
                    <P>
                      <A href="http://www.tfi-technology.com/products.htm" onmouseout="inact('Products')" onmouseover="act('Products')">
                        <IMG align="middle" alt="Products" border="0" height="20" hspace="0" name="Products" src="TFI Technology Products_files/productssm.gif" width="95"/>
                        <BR/>
                      </A>
                      <A href="http://www.tfi-technology.com/downloads.htm" onmouseout="inact('Downloads')" onmouseover="act('Downloads')">
                        <IMG align="middle" alt="Downloads" border="0" height="20" hspace="0" name="Downloads" src="TFI Technology Products_files/downloadssm.gif" width="95"/>
                        <BR/>
                      </A>
                      <A href="http://www.tfi-technology.com/buynow.htm" onmouseout="inact('BuyNow')" onmouseover="act('BuyNow')">
                        <IMG align="middle" alt="Buy Now" border="0" height="20" hspace="0" name="BuyNow" src="TFI Technology Products_files/buynowsm.gif" width="95"/>
                        <BR/>
                      </A>
                      <A href="http://www.tfi-technology.com/about.htm" onmouseout="inact('About')" onmouseover="act('About')">
                        <IMG align="middle" alt="About TFI" border="0" height="20" hspace="0" name="About" src="TFI Technology Products_files/abouttfism.gif" width="95"/>
                        <BR/>
                      </A>
                      <A href="http://www.tfi-technology.com/newsroom.htm" onmouseout="inact('Newswire')" onmouseover="act('Newswire')">
                        <IMG align="middle" alt="News Room" border="0" height="20" hspace="0" name="Newswire" src="TFI Technology Products_files/newswiresm.gif" width="95"/>
                      </A> 
                    </P>
                  </TD>
                </TR>
                <TR>
                  <TD align="center" colSpan="2">  
                    <FORM action="http://cgi.www.tfi-technology.com/cgi-bin/www.tfi-technology.com/subscribe.pl" method="post">
                      <P>
                        <FONT face="Arial, Helvetica, sans-serif" size="1">
                          <B>Keep up to date!</B>
                          <BR/>Submit your e-mail address below.
                          <BR/>
                          <INPUT name="email" size="12"/> 
                          <INPUT name="B1" type="submit" value="Submit"/> 
                          <BR/>
                        </FONT>
                      </P>
                    </FORM>
                  </TD>
                </TR>
                <TR>
                  <TD colSpan="2" width="100">  
                    <P> </P>
                    <P> </P>
                    <P>
                      <FONT face="Arial, Helvetica, sans-serif" size="1">Copyright ©
                        <BR/>1998-2000
                        <BR/>TFI Technology Ltd
                        <BR/>
                        <A href="mailto:enquiry@tfi-technology.com">Mail Us</A>
                      </FONT>
                    </P>
                  </TD>
                </TR>
              </TBODY>
            </TABLE>
          </TD>
          <TD align="left" height="450" vAlign="top" width="464">
            <TABLE border="0" cellPadding="0" cellSpacing="0" width="464">
              <TBODY>
                <TR>
                  <TD width="78"/>
                  <TD vAlign="top" width="386">  </TD>
                </TR>
              </TBODY>
            </TABLE>
			<xsl:apply-templates/>
            <P align="left">
              <IMG alt="hbar.gif (979 bytes)" height="8" src="TFI Technology Products_files/hbar.gif" width="458"/>
            </P>
               
          </TD>
        </TR>
      </TBODY>
    </TABLE>
  </BODY>
</HTML></xsl:template>

<xsl:template match="table"><CENTER><TABLE border="3" cellpadding="3">
	<xsl:apply-templates/>
</TABLE></CENTER></xsl:template>

<xsl:template match="row"><TR><xsl:apply-templates/></TR></xsl:template>

<xsl:template match="column"><TD><xsl:apply-templates/></TD></xsl:template>

</xsl:stylesheet>
