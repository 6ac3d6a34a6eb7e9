<!-- Orders sorted by customer, then by total as a number, descending. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:template match="/">
    <xsl:for-each select="orders/order">
      <xsl:sort select="@customer"/>
      <xsl:sort select="total" data-type="number" order="descending"/>
      <xsl:value-of select="concat(@customer, ' ', total, '&#10;')"/>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
