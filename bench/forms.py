#!/usr/bin/env python3
"""Times each form of the idioms that libxslt makes quadratic, at two sizes.

Every form runs on generated order lists in three places: the main module, an
imported module, and a stylesheet that reads a lookup table of its own with
document(''). Each tool runs once per cell on the same input; a run past the
limit is stopped. The outputs of all tools must be the same (Saxon's XML
declaration aside): a cell whose outputs differ is marked DIFF.

    bench/forms.py [--sizes 8000,32000] [--tools tavrel,xsltproc,saxon]
                   [--only FORM,...] [--places PLACE,...] [--limit SECONDS]
                   [--tavrel PATH]
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SAXON = "/usr/share/java/Saxon-HE.jar"

FORMS = {
    "gid": "<xsl:for-each select=\"order[generate-id() = generate-id(key('r', @region)[1])]\">"
           "<xsl:value-of select=\"@region\"/>:<xsl:value-of select=\"count(key('r', @region))\"/>;</xsl:for-each>",
    "countunion": "<xsl:for-each select=\"order[count(. | key('r', @region)[1]) = 1]\">"
                  "<xsl:value-of select=\"@region\"/>;</xsl:for-each>",
    "poseq1": "<xsl:for-each select=\"order[generate-id() = generate-id(key('r', @region)[position()=1])]\">"
              "<xsl:value-of select=\"@region\"/>;</xsl:for-each>",
    "paren": "<xsl:for-each select=\"order[count(. | (key('r', @region))[1]) = 1]\">"
             "<xsl:value-of select=\"@region\"/>;</xsl:for-each>",
    "prefixed": "<xsl:for-each select=\"order[count(. | key('p:r', @region)[1]) = 1]\">"
                "<xsl:value-of select=\"@region\"/>;</xsl:for-each>",
    "var": "<xsl:for-each select=\"order\"><xsl:variable name=\"f\" select=\"key('r', @region)[1]\"/>"
           "<xsl:if test=\"generate-id(.) = generate-id($f)\"><xsl:value-of select=\"@region\"/>;</xsl:if>"
           "</xsl:for-each>",
    "sibcount": "<xsl:for-each select=\"order\"><xsl:value-of select=\"count(preceding-sibling::order)\"/>,"
                "</xsl:for-each>",
    "sibsum": "<xsl:for-each select=\"order\"><xsl:value-of select=\"sum(preceding-sibling::order/total) mod 997\"/>,"
              "</xsl:for-each>",
    "rootpath": "<xsl:for-each select=\"order\"><xsl:value-of select=\"count(//order[@region = 'North'])\"/>,"
                "</xsl:for-each>",
    "number": "<xsl:for-each select=\"order\"><xsl:number/>,</xsl:for-each>",
    "numany": "<xsl:for-each select=\"order\"><xsl:number level=\"any\"/>,</xsl:for-each>",
    "numcount": "<xsl:for-each select=\"order\"><xsl:number count=\"order\"/>,</xsl:for-each>",
    "nummulti": "<xsl:for-each select=\"order\"><xsl:number level=\"multiple\" count=\"order\"/>,</xsl:for-each>",
    "numgroup": "<xsl:for-each select=\"order\"><xsl:number grouping-separator=\",\" grouping-size=\"3\"/>;"
                "</xsl:for-each>",
    "numrev": "<xsl:for-each select=\"order\"><xsl:sort select=\"position()\" data-type=\"number\" "
              "order=\"descending\"/><xsl:number/>,</xsl:for-each>",
    "sort": "<xsl:for-each select=\"order\"><xsl:sort select=\"@country\"/><xsl:sort select=\"total\" "
            "data-type=\"number\" order=\"descending\"/><xsl:value-of select=\"@id\"/>,</xsl:for-each>",
    "fsib": "<xsl:for-each select=\"order\"><xsl:for-each select=\"following-sibling::*[position() &lt;= 2]\">"
            "<xsl:value-of select=\"@id\"/>,</xsl:for-each>;</xsl:for-each>",
    "psib": "<xsl:for-each select=\"order\"><xsl:for-each select=\"preceding-sibling::order[position() &lt; 4]\">"
            "<xsl:value-of select=\"@id\"/>,</xsl:for-each>;</xsl:for-each>",
    "lastsib": "<xsl:for-each select=\"order\"><xsl:value-of select=\"preceding-sibling::order[last()]/@id\"/>,"
               "</xsl:for-each>",
    "union": "<xsl:for-each select=\"*|text()\"><xsl:value-of select=\"@id\"/>,</xsl:for-each>"
             "<xsl:value-of select=\"count(order|memo|note)\"/>",
    "eqattr": "<xsl:variable name=\"top\" select=\".\"/><xsl:for-each select=\"order[position() &lt;= 200]\">"
              "<xsl:variable name=\"r\" select=\"string(@region)\"/><xsl:for-each select=\"$top\">"
              "<xsl:value-of select=\"count(order[@region = $r])\"/>,</xsl:for-each></xsl:for-each>",
    "eqchild": "<xsl:variable name=\"top\" select=\".\"/><xsl:for-each select=\"order[position() &lt;= 200]\">"
               "<xsl:variable name=\"n\" select=\"number(total)\"/><xsl:for-each select=\"$top\">"
               "<xsl:value-of select=\"count(order[total = $n])\"/>,</xsl:for-each></xsl:for-each>",
    "range": "<xsl:variable name=\"top\" select=\".\"/><xsl:for-each select=\"order[position() &lt;= 200]\">"
             "<xsl:variable name=\"a\" select=\"number(total)\"/><xsl:variable name=\"b\" select=\"$a + 10\"/>"
             "<xsl:for-each select=\"$top\">"
             "<xsl:value-of select=\"count(order[total &gt; $a and total &lt; $b])\"/>,</xsl:for-each>"
             "</xsl:for-each>",
    "rootcur": "<xsl:for-each select=\"order\"><xsl:value-of "
               "select=\"count(//order[@id = current()/@id])\"/>,</xsl:for-each>",
}

HEAD = ('<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:p="urn:p" '
        'exclude-result-prefixes="p">\n')
KEYS = '<xsl:key name="r" match="order" use="@region"/><xsl:key name="p:r" match="order" use="@region"/>\n'
ROOT = '<xsl:output method="text"/><xsl:template match="/"><xsl:apply-templates select="orders"/></xsl:template>'


def document(count):
    regions = ["North", "South", "East", "West", "Central"]
    rows = ['<order id="o%d" region="%s" country="C%d"><total>%d</total></order>'
            % (i, regions[i % 5], (i * 7) % 50, (i * 37) % 1000) for i in range(count)]
    return "<orders>\n" + "\n".join(rows) + "\n</orders>\n"


def stylesheets(form):
    body = '<xsl:template match="orders">' + FORMS[form] + "</xsl:template>"
    lookup = ('<p:t><p:e k="North">n</p:e></p:t><xsl:output method="text"/>'
              '<xsl:variable name="t" select="document(\'\')/*/p:t"/><xsl:template match="/">'
              '<xsl:value-of select="$t/p:e[@k = \'North\']"/><xsl:apply-templates select="orders"/>'
              "</xsl:template>")
    return {
        "main": {"s.xsl": HEAD + KEYS + ROOT + body + "</xsl:stylesheet>"},
        "imported": {"s.xsl": HEAD + '<xsl:import href="module.xsl"/>' + KEYS + ROOT + "</xsl:stylesheet>",
                     "module.xsl": HEAD + body + "</xsl:stylesheet>"},
        "document('')": {"s.xsl": HEAD + KEYS + lookup + body + "</xsl:stylesheet>"},
    }


def command(tool, tavrel):
    return {"tavrel": [tavrel, "in.xml", "s.xsl", "out.tavrel"],
            "xsltproc": ["xsltproc", "--nonet", "-o", "out.xsltproc", "s.xsl", "in.xml"],
            "saxon": ["java", "-jar", SAXON, "-s:in.xml", "-xsl:s.xsl", "-o:out.saxon"]}[tool]


def run(argv, folder, limit):
    start = time.time()
    try:
        done = subprocess.run(argv, cwd=folder, capture_output=True, timeout=limit)
    except subprocess.TimeoutExpired:
        return None
    return time.time() - start if done.returncode == 0 else -1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", default="8000,32000", help="orders in each input, comma-separated")
    parser.add_argument("--tools", default="tavrel,xsltproc,saxon")
    parser.add_argument("--only", help="forms to run, comma-separated")
    parser.add_argument("--limit", type=float, default=20, help="seconds before a run is stopped")
    parser.add_argument("--places", help="places to run, comma-separated (main, imported, document(''))")
    parser.add_argument("--tavrel", default=os.path.join(os.path.dirname(HERE), "build", "tavrel"))
    args = parser.parse_args()
    tools = [t for t in args.tools.split(",") if t != "saxon" or os.path.exists(SAXON)]
    print("form\tplace\torders\t" + "\t".join(tools))
    for form in FORMS:
        if args.only and form not in args.only.split(","):
            continue
        for place, files in stylesheets(form).items():
            if args.places and place not in args.places.split(","):
                continue
            for count in [int(n) for n in args.sizes.split(",")]:
                folder = tempfile.mkdtemp()
                try:
                    with open(os.path.join(folder, "in.xml"), "w") as out:
                        out.write(document(count))
                    for name, text in files.items():
                        with open(os.path.join(folder, name), "w") as out:
                            out.write(text)
                    times = {tool: run(command(tool, args.tavrel), folder, args.limit) for tool in tools}
                    outputs = set()
                    for tool in tools:
                        if times[tool] and times[tool] > 0:
                            with open(os.path.join(folder, "out." + tool), "rb") as f:
                                outputs.add(f.read().replace(b'<?xml version="1.0" encoding="UTF-8"?>', b""))
                    cells = ["failed" if times[t] == -1 else ">%g" % args.limit if times[t] is None
                             else "%.2f" % times[t] for t in tools]
                    print("\t".join([form, place, str(count)] + cells + ([] if len(outputs) <= 1 else ["DIFF"])),
                          flush=True)
                finally:
                    shutil.rmtree(folder)


if __name__ == "__main__":
    main()
