<!-- Orders grouped by region and item (Muenchian grouping), sorted, as HTML. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" indent="yes"/>
  <xsl:key name="by-region" match="order" use="@region"/>
  <xsl:key name="by-item" match="line" use="concat(../@region, '|', @item)"/>
  <xsl:template match="/">
    <html><head><title>Orders by region</title></head><body>
      <xsl:for-each select="orders/order[generate-id() = generate-id(key('by-region', @region)[1])]">
        <xsl:sort select="@region"/>
        <xsl:variable name="region" select="@region"/>
        <h2><xsl:value-of select="$region"/>: <xsl:value-of select="count(key('by-region', $region))"/> orders</h2>
        <table>
          <xsl:for-each select="key('by-region', $region)/line[generate-id() = generate-id(key('by-item', concat($region, '|', @item))[1])]">
            <xsl:sort select="sum(key('by-item', concat($region, '|', @item))/@qty)" data-type="number" order="descending"/>
            <xsl:variable name="lines" select="key('by-item', concat($region, '|', @item))"/>
            <tr><td><xsl:value-of select="@item"/></td><td><xsl:value-of select="sum($lines/@qty)"/></td>
              <td><xsl:value-of select="format-number(count($lines), '#,##0')"/></td></tr>
          </xsl:for-each>
        </table>
        <ul>
          <xsl:for-each select="key('by-region', $region)[position() &lt;= 50]">
            <xsl:sort select="@customer"/>
            <xsl:sort select="@id" data-type="number"/>
            <li><xsl:value-of select="@id"/>: <xsl:value-of select="@customer"/> (<xsl:value-of select="note"/>)</li>
          </xsl:for-each>
        </ul>
      </xsl:for-each>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
