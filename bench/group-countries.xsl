<!-- Muenchian grouping by count(. | key(...)[1]) = 1, 50 groups. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:key name="c" match="order" use="@country"/>
  <xsl:template match="/">
    <xsl:for-each select="orders/order[count(. | key('c', @country)[1]) = 1]">
      <xsl:value-of select="concat(@country, ' ', count(key('c', @country)), '&#10;')"/>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
