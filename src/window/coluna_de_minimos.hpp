#pragma once
#include <wx/sizer.h>

namespace extrator::janela {

// A vertical box sizer whose least size is the sum of its items' least sizes. wxBoxSizer's own
// grows its stretchable items until their proportions hold even at the least size, which with
// the list and the log box (2 : 3, neither of which needs that share to show) would make the
// window's least size a third taller than what shows every control. Laid out as a wxBoxSizer:
// no item gets less than its least size while there is room.
class ColunaDeMinimos : public wxBoxSizer {
public:
    ColunaDeMinimos() : wxBoxSizer(wxVERTICAL) {}
    wxSize CalcMin() override;
};

} // namespace extrator::janela
