// Where the edit control's view stands after the main window changes size.
#pragma once

// What the edit control shows of its text, in wrapped lines: how many
// there are, the first one in view, how many whole rows the control has,
// and the line that holds the caret.
struct EditView {
    int lineCount;
    int firstLine;
    int rows;
    int caretLine;
};

// Whether the caret's line is on one of the rows; never for a control
// with no rows (a minimised window's).
bool CaretInView(const EditView& view);

// The first line to show once the control has been resized, where
// after.firstLine is where the control itself left it. The control keeps
// its first line across a change of wrapping, so that line can lie past
// the new end of the text (an empty view over a text that is not empty)
// or leave the caret out of view. The view then moves by as little as it
// takes: the caret back into view when it was in view before, and the
// last line no higher than the bottom row. A view that is right stays.
int FirstLineAfterSize(bool caretWasInView, const EditView& after);
