#pragma once
#include <wx/dnd.h>

class QRCodePDFFrame;

namespace extrator::janela {

// Files dropped on the window, from a file manager or an e-mail attachment: the first one is
// run as if it had been chosen in the dialog, and when others were left out, since one file is
// processed at a time, the status line says so and the log keeps it after the run header.
// While a run is going the drop is refused, as the disabled button refuses a click, and the
// status line says why already while the file is dragged over the window: a drop that the
// window refuses never reaches it.
class AlvoDeArquivos : public wxFileDropTarget {
public:
    explicit AlvoDeArquivos(QRCodePDFFrame& janela) : janela_(janela) {}
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult sugerido) override;
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& arquivos) override;

private:
    QRCodePDFFrame& janela_;
};

// The status text of a drop of several files, and its line in the log.
inline constexpr const char* STATUS_SO_UM_ARQUIVO =
    "Status: Iniciando processamento... Só um arquivo é processado por vez: os demais foram ignorados.";
inline constexpr const char* AVISO_SO_UM_ARQUIVO = "Só um arquivo é processado por vez: os demais foram ignorados.";

} // namespace extrator::janela
