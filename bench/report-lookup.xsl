<!-- The report of report.xsl, with the regions' names taken from a table in
     the stylesheet itself, read with document(''). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:r="urn:x-regions" exclude-result-prefixes="r">
  <xsl:output method="html" indent="yes"/>
  <xsl:key name="by-customer" match="order" use="@customer"/>
  <r:regions>
    <r:region code="North">Northern sales</r:region>
    <r:region code="South">Southern sales</r:region>
    <r:region code="East">Eastern sales</r:region>
    <r:region code="West">Western sales</r:region>
    <r:region code="Central">Central office</r:region>
  </r:regions>
  <xsl:variable name="regions" select="document('')/*/r:regions/r:region"/>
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
            <td><xsl:value-of select="$regions[@code = current()/@region]"/></td>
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
