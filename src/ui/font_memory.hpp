#pragma once
// Memory the first shown text leaves behind: loading the fonts and text shaping frees hundreds of kilobytes of
// working memory inside the heap, which goes back to the system once the first bubble has been drawn.

class QObject;

namespace velquin::ui
{

/// Arranges, once per process, for the heap's free memory to be returned shortly after the first text is painted;
/// `context` is the widget that shows it (the timer dies with it). Later calls do nothing: later texts reuse the fonts.
void release_font_loading_memory(QObject* context);

} // namespace velquin::ui
