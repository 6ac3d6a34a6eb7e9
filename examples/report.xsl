<?xml version="1.0" encoding="UTF-8"?>
<!-- Orders grouped by region (Muenchian grouping), regions and orders sorted. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" indent="yes"/>
  <xsl:key name="by-region" match="order" use="@region"/>

  <xsl:template match="/">
    <html>
      <head><title>Orders by region</title></head>
      <body>
        <h1>Orders by region</h1>
        <xsl:for-each select="orders/order[count(. | key('by-region', @region)[1]) = 1]">
          <xsl:sort select="@region"/>
          <xsl:variable name="orders" select="key('by-region', @region)"/>
          <h2><xsl:value-of select="@region"/> (<xsl:value-of select="count($orders)"/> order<xsl:if
              test="count($orders) != 1">s</xsl:if>)</h2>
          <table border="1">
            <tr><th>Order</th><th>Customer</th><th>Total</th></tr>
            <xsl:for-each select="$orders">
              <xsl:sort select="@customer"/>
              <tr>
                <td><xsl:value-of select="@id"/></td>
                <td><xsl:value-of select="@customer"/></td>
                <td><xsl:call-template name="total"><xsl:with-param name="lines" select="line"/></xsl:call-template></td>
              </tr>
            </xsl:for-each>
          </table>
        </xsl:for-each>
      </body>
    </html>
  </xsl:template>

  <!-- Sum of qty × price over the lines, by recursion. -->
  <xsl:template name="total">
    <xsl:param name="lines"/>
    <xsl:param name="sum" select="0"/>
    <xsl:choose>
      <xsl:when test="$lines">
        <xsl:call-template name="total">
          <xsl:with-param name="lines" select="$lines[position() > 1]"/>
          <xsl:with-param name="sum" select="$sum + $lines[1]/@qty * $lines[1]/@price"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="format-number($sum, '0.00')"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
