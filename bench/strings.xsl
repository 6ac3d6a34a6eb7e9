<!-- String functions and a recursive named template on every order. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:template match="/">
    <xsl:for-each select="orders/order">
      <xsl:value-of select="translate(@customer, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')"/>
      <xsl:text>;</xsl:text>
      <xsl:value-of select="substring-before(substring-after(note, 'gate '), ',')"/>
      <xsl:text>;</xsl:text>
      <xsl:value-of select="string-length(normalize-space(concat(note, ' ', @region)))"/>
      <xsl:text>;</xsl:text>
      <xsl:call-template name="reverse"><xsl:with-param name="text" select="@customer"/></xsl:call-template>
      <xsl:text>;</xsl:text>
      <xsl:call-template name="total"><xsl:with-param name="lines" select="line"/></xsl:call-template>
      <xsl:text>&#10;</xsl:text>
    </xsl:for-each>
  </xsl:template>
  <xsl:template name="reverse">
    <xsl:param name="text"/>
    <xsl:if test="$text">
      <xsl:call-template name="reverse"><xsl:with-param name="text" select="substring($text, 2)"/></xsl:call-template>
      <xsl:value-of select="substring($text, 1, 1)"/>
    </xsl:if>
  </xsl:template>
  <xsl:template name="total">
    <xsl:param name="lines"/>
    <xsl:param name="sum" select="0"/>
    <xsl:choose>
      <xsl:when test="$lines">
        <xsl:call-template name="total">
          <xsl:with-param name="lines" select="$lines[position() &gt; 1]"/>
          <xsl:with-param name="sum" select="$sum + $lines[1]/@qty * $lines[1]/@price"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="format-number($sum, '0.00')"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
