<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"><xsl:include href="includes-itself.xsl"/><xsl:template match="/">x</xsl:template></xsl:stylesheet>
