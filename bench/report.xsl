<!-- Orders grouped by customer (Muenchian grouping), sorted by region and
     by quantity, as an HTML report. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" indent="yes"/>
  <xsl:key name="by-customer" match="order" use="@customer"/>
  <xsl:template match="/">
    <html><head><title>Orders by customer</title></head><body>
      <h1><xsl:value-of select="count(orders/order)"/> orders</h1>
      <table>
        <tr><th>Region</th><th>Customer</th><th>Orders</th><th>Quantity</th><th>Value</th><th>Last</th></tr>
        <xsl:for-each select="orders/order[count(. | key('by-customer', @customer)[1]) = 1]">
          <xsl:sort select="@region"/>
          <xsl:sort select="sum(key('by-customer', @customer)/line/@qty)" data-type="number" order="descending"/>
          <xsl:variable name="orders" select="key('by-customer', @customer)"/>
          <tr>
            <td><xsl:value-of select="@region"/></td>
            <td><xsl:value-of select="@customer"/></td>
            <td><xsl:value-of select="count($orders)"/></td>
            <td><xsl:value-of select="sum($orders/line/@qty)"/></td>
            <td><xsl:value-of select="format-number(sum($orders/line/@price), '#,##0.00')"/></td>
            <td><xsl:value-of select="$orders[last()]/@id"/>: <xsl:value-of select="$orders[last()]/note"/></td>
          </tr>
        </xsl:for-each>
      </table>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
