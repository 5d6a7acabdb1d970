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
// insertion point after what was pasted. 4605 when the clipboard is empty;
// 4198, naming the document and why, when a part of its package that what
// is pasted goes into cannot be read, or when a part that what was copied
// names (a picture) could not be read from the document copied (the
// document is then left as it was).
WordStatus PasteClipboard(Document &doc, long *start, long *end);
// Whether `doc` can take any paste and be saved with it: every part of its
// package that a paste brings styles, numbering or relationships into is
// read, and the refusal a paste would meet (4198, as above) is given before
// anything is changed; so is a part a save would copy whose data is damaged
// (DamagedParts), named.
WordStatus CheckPasteTarget(Document &doc);
// The refusal of a paste into the document at `path`: 4198, naming the
// document and why (the part, and what is wrong with it).
WordStatus PasteRefused(const std::string &path, const std::string &why);
// Empties the clipboard.
void ClearClipboard();

}  // namespace varnoth::office::word
