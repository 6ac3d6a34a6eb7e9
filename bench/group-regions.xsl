<!-- Muenchian grouping by generate-id(), 5 groups, then count() and sum()
     of each group. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:key name="r" match="order" use="@region"/>
  <xsl:template match="/">
    <xsl:for-each select="orders/order[generate-id() = generate-id(key('r', @region)[1])]">
      <xsl:value-of select="concat(@region, ' ', count(key('r', @region)), ' ', sum(key('r', @region)/total), '&#10;')"/>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
