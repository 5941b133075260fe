// Character references as XML writes them into plain texts.
#pragma once

#include <QString>

// Decodes &amp; &lt; &gt; &apos; &quot; and &#NNN; / &#xHH;. A reference that is not well
// formed, or names no valid character, stays as written.
QString DecodeXmlCharacterReferences(const QString& text);
