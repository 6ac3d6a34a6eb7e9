<!-- Many templates with predicates and modes: the cost of template matching. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:template match="/"><xsl:apply-templates select="orders/order"/></xsl:template>
  <xsl:template match="order[@region = 'North']"><xsl:text>N</xsl:text><xsl:apply-templates select="line" mode="l"/></xsl:template>
  <xsl:template match="order[@region = 'South']"><xsl:text>S</xsl:text><xsl:apply-templates select="line" mode="l"/></xsl:template>
  <xsl:template match="order[@region = 'East'][line[2]]"><xsl:text>E2</xsl:text><xsl:apply-templates select="line" mode="l"/></xsl:template>
  <xsl:template match="order[starts-with(@customer, 'Customer 1')]"><xsl:text>C</xsl:text><xsl:apply-templates select="*"/></xsl:template>
  <xsl:template match="order"><xsl:text>O</xsl:text><xsl:apply-templates select="*"/></xsl:template>
  <xsl:template match="note[contains(., 'gate 1')]">1</xsl:template>
  <xsl:template match="note">n</xsl:template>
  <xsl:template match="line[@qty &gt; 400]" mode="l">H</xsl:template>
  <xsl:template match="line[@item = 'Bolts' or @item = 'Nuts']" mode="l">B</xsl:template>
  <xsl:template match="line[position() = last()]" mode="l">L&#10;</xsl:template>
  <xsl:template match="line" mode="l">.</xsl:template>
  <xsl:template match="line">l</xsl:template>
</xsl:stylesheet>
