<xsl:stylesheet version="1.1" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"><xsl:template match="/"><xsl:document href="written.txt" method="text">x</xsl:document>y</xsl:template></xsl:stylesheet>
