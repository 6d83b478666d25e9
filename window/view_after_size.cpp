// Where the edit control's view stands after the main window changes size.
#include "view_after_size.h"

bool CaretInView(const EditView& view)
{
    return view.rows > 0 && view.caretLine >= view.firstLine && view.caretLine < view.firstLine + view.rows;
}

int FirstLineAfterSize(bool caretWasInView, const EditView& after)
{
    // With no rows nothing shows: the view is judged at the size the
    // window comes back with.
    if (after.rows <= 0)
        return after.firstLine;

    int first = after.firstLine;
    if (caretWasInView && !CaretInView(after))
        first = after.caretLine < first ? after.caretLine : after.caretLine - after.rows + 1;

    int lastFirst = after.lineCount > after.rows ? after.lineCount - after.rows : 0;
    if (first > lastFirst)
        first = lastFirst;
    return first;
}
