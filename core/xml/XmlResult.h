// Result codes of the XML reader and the limits it enforces.
#pragma once

// Every parse and load reports one of these; callers test for xmlOk and treat
// anything else as failure (xmlCannotOpen tells a missing file from bad text).
enum eXmlResult : int {
    xmlOk = 0,
    xmlOutOfMemory = 100,   // an element, attribute record or buffer could not be allocated
    xmlUnexpectedEnd = 102, // the input ended inside a construct (or held no root element)
    xmlSyntaxError = 103,
    xmlCannotOpen = 104, // the file does not open
    xmlTooDeep = 105,    // elements nest deeper than kXmlMaxDepth
};

// The reader descends one call per nesting level; hostile input could otherwise
// nest deep enough to exhaust the stack. Real documents stay far below this.
inline constexpr int kXmlMaxDepth = 512;
