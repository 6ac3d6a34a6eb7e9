<catalog><book id="1"/></catalog>
