#pragma once

// Copy and paste of a document's paragraphs and tables, from one document to
// another, through the layer's own clipboard: what is copied carries the
// styles, numbering definitions, pictures and links it uses, which paste
// brings into the target's package.

#include "office/word_document.h"

namespace varnoth::office::word {

// The paragraphs and tables that [start, end) touches go to the clipboard
// (an empty stretch leaves the clipboard as it is).
void CopyToClipboard(Document &doc, long start, long end);
// Pastes the clipboard over [*start, *end); *start and *end come back as the
// insertion point after what was pasted. 4605 when the clipboard is empty.
WordStatus PasteClipboard(Document &doc, long *start, long *end);
// Empties the clipboard.
void ClearClipboard();

}  // namespace varnoth::office::word
