#pragma once
#include <wx/dnd.h>

class QRCodePDFFrame;

namespace extrator::janela {

// Files dropped on the window, from a file manager or an e-mail attachment: the first one is
// run as if it had been chosen in the dialog, and the status line says when others were left
// out, since one file is processed at a time. While a run is going the drop is refused and
// changes nothing, as the disabled button refuses a click.
class AlvoDeArquivos : public wxFileDropTarget {
public:
    explicit AlvoDeArquivos(QRCodePDFFrame& janela) : janela_(janela) {}
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult sugerido) override;
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& arquivos) override;

private:
    QRCodePDFFrame& janela_;
};

// The status text of a drop of several files.
inline constexpr const char* STATUS_SO_UM_ARQUIVO =
    "Status: Iniciando processamento... Só um arquivo é processado por vez: os demais foram ignorados.";

} // namespace extrator::janela
