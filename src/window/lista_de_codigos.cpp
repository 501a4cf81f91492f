#include "window/lista_de_codigos.hpp"

#include <cstring>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/sizer.h>

#include "window/texto_log.hpp"

namespace extrator::janela {

namespace {

wxString u8(const std::string& texto) {
    return wxString::FromUTF8(texto.data(), texto.size());
}

#ifdef __WXMSW__
// wxTextDataObject hands Windows every line break as CR LF, and a lone CR or LF of a code is
// then changed. This one hands over the UTF-16 of the text as it is.
class TextoExato : public wxDataObjectSimple {
public:
    explicit TextoExato(const wxString& texto) : wxDataObjectSimple(wxDF_UNICODETEXT), texto_(texto.wc_str()) {}
    size_t GetDataSize() const override { return (texto_.size() + 1) * sizeof(wchar_t); }
    bool GetDataHere(void* destino) const override {
        std::memcpy(destino, texto_.c_str(), GetDataSize());
        return true;
    }
    bool SetData(size_t, const void*) override { return false; }

private:
    std::wstring texto_;
};
#endif

} // namespace

std::string texto_da_celula(const std::string& texto) {
    std::string uma_linha;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') continue;
        if (texto[i] == '\r' || texto[i] == '\n')
            uma_linha += "\u21B5";
        else if (texto[i] == '\t')
            uma_linha += ' ';
        else
            uma_linha += texto[i];
    }
    return texto_da_caixa(uma_linha);
}

std::string textos_juntos(const std::vector<QRCodeResult>& resultados) {
#ifdef _WIN32
    const char* quebra = "\r\n";
#else
    const char* quebra = "\n";
#endif
    std::string todos;
    for (const QRCodeResult& r : resultados) todos += r.texto + quebra;
    return todos;
}

bool copiar_para_area_de_transferencia(const std::string& texto) {
    wxClipboardLocker trava;
    if (!trava) return false;
#ifdef __WXMSW__
    wxTheClipboard->SetData(new TextoExato(u8(texto)));
#else
    wxTheClipboard->SetData(new wxTextDataObject(u8(texto)));
#endif
    wxTheClipboard->Flush();  // the text stays there after the program ends, where the system allows
    return true;
}

ListaDeCodigos::ListaDeCodigos(wxWindow* pai, std::function<void(const std::string&)> status)
    : wxPanel(pai), status_(std::move(status)) {
    lista = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxDV_SINGLE | wxDV_ROW_LINES | wxDV_HORIZ_RULES);
    lista->SetName(u8("Códigos encontrados"));
    lista->AppendTextColumn(u8("Página"), wxDATAVIEW_CELL_INERT, FromDIP(60), wxALIGN_RIGHT, wxDATAVIEW_COL_RESIZABLE);
    lista->AppendTextColumn(u8("Origem"), wxDATAVIEW_CELL_INERT, FromDIP(170), wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
    wxDataViewColumn* conteudo =
        lista->AppendTextColumn(u8("Conteúdo"), wxDATAVIEW_CELL_INERT, FromDIP(330), wxALIGN_LEFT,
                                wxDATAVIEW_COL_RESIZABLE);
    conteudo->GetRenderer()->EnableEllipsize(wxELLIPSIZE_END);
    wxDataViewColumn* descricao = lista->AppendTextColumn(u8("Descrição"), wxDATAVIEW_CELL_INERT, FromDIP(300),
                                                          wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
    descricao->GetRenderer()->EnableEllipsize(wxELLIPSIZE_END);

    lbl_aviso = new wxStaticText(this, wxID_ANY, wxEmptyString);
    lbl_aviso->SetName(u8("Aviso da lista de códigos"));
    auto* lbl_titulo = new wxStaticText(this, wxID_ANY, u8("QR codes encontrados:"));
    btn_copiar = new wxButton(this, wxID_ANY, u8("Copiar"));
    btn_copiar_todos = new wxButton(this, wxID_ANY, u8("Copiar todos"));

    auto* topo = new wxBoxSizer(wxHORIZONTAL);
    topo->Add(lbl_titulo, 0, wxALIGN_CENTER_VERTICAL);
    topo->AddStretchSpacer();
    topo->Add(btn_copiar, 0, wxLEFT, FromDIP(8));
    topo->Add(btn_copiar_todos, 0, wxLEFT, FromDIP(8));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(topo, 0, wxEXPAND | wxBOTTOM, FromDIP(4));
    // The list, or in its place the line that says why it has no rows.
    sizer->Add(lista, 1, wxEXPAND);
    sizer->Add(lbl_aviso, 1, wxEXPAND | wxTOP, FromDIP(4));
    SetSizer(sizer);

    btn_copiar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { copiar_selecionado(); });
    btn_copiar_todos->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { copiar_todos(); });
    // Double-click and Enter.
    lista->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& evento) {
        copiar_linha(evento.GetItem().IsOk() ? lista->ItemToRow(evento.GetItem()) : lista->GetSelectedRow());
    });
    lista->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) {
        atualizar_botoes();
        mostrar_detalhes();
    });
    // Ctrl+C where the list has the focus; elsewhere (the log box) the key keeps its own use.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& evento) {
        const wxWindow* foco = wxWindow::FindFocus();
        const bool na_lista = foco != nullptr && (foco == lista || foco->GetParent() == lista);
        if (na_lista && evento.GetModifiers() == wxMOD_CONTROL &&
            (evento.GetKeyCode() == 'C' || evento.GetKeyCode() == WXK_INSERT)) {
            copiar_selecionado();
            return;
        }
        evento.Skip();
    });
    iniciar();
    mostrar_aviso("Os QR codes encontrados aparecerão aqui. Você também pode arrastar um PDF para esta janela.");
}

void ListaDeCodigos::definir_altura_minima(int altura) {
    altura_minima_ = altura;
    lista->SetMinSize(wxSize(-1, altura));
    mostrar_aviso(utf8_do_aviso_);
}

void ListaDeCodigos::mostrar_aviso(const std::string& texto) {
    utf8_do_aviso_ = texto;
    lbl_aviso->SetLabel(u8(texto));
    lbl_aviso->Wrap(-1);
    // A line wider than the window is cut at its edge: the whole of it is the line's tooltip.
    if (texto.empty())
        lbl_aviso->UnsetToolTip();
    else
        lbl_aviso->SetToolTip(u8(texto));
    // Without rows the line takes the list's place; with rows (a partial result) it stands
    // below them, on its own height.
    const bool sem_linhas = lista->GetItemCount() == 0;
    lbl_aviso->Show(!texto.empty());
    lbl_aviso->SetMinSize(wxSize(-1, sem_linhas ? altura_minima_ : -1));
    if (wxSizerItem* item = GetSizer()->GetItem(lbl_aviso)) item->SetProportion(sem_linhas ? 1 : 0);
    lista->Show(!sem_linhas);
    Layout();
}

void ListaDeCodigos::atualizar_botoes() {
    btn_copiar->Enable(lista->GetSelectedRow() != wxNOT_FOUND);
    btn_copiar_todos->Enable(!resultados_.empty());
}

void ListaDeCodigos::iniciar() {
    resultados_.clear();
    descricoes_.clear();
    lista->UnsetToolTip();
    lista->DeleteAllItems();
    mostrar_aviso("Procurando QR codes…");
    atualizar_botoes();
}

void ListaDeCodigos::mostrar(const std::vector<QRCodeResult>& resultados, bool parciais,
                             const std::vector<DescricaoDeCodigo>& descricoes) {
    resultados_ = resultados;
    descricoes_ = descricoes;
    descricoes_.resize(resultados_.size());
    lista->DeleteAllItems();
    std::string alertas;
    for (std::size_t i = 0; i < resultados_.size(); ++i) {
        const QRCodeResult& r = resultados_[i];
        wxVector<wxVariant> linha;
        linha.push_back(wxVariant(u8(std::to_string(r.pagina))));
        linha.push_back(wxVariant(u8(r.origem)));
        linha.push_back(wxVariant(u8(texto_da_celula(r.texto))));
        linha.push_back(wxVariant(u8(texto_da_celula(descricoes_[i].resumo))));
        lista->AppendItem(linha);
        if (descricoes_[i].alerta)
            alertas += (alertas.empty() ? "" : "\n") + ("Página " + std::to_string(r.pagina) + ": " +
                                                       descricoes_[i].resumo);
    }
    if (!resultados_.empty()) lista->SelectRow(0);
    std::string aviso;
    if (resultados_.empty())
        aviso = parciais ? "Nenhum QR code nas páginas examinadas antes do cancelamento."
                         : "Nenhum QR code foi encontrado neste PDF.";
    else if (parciais)
        aviso = "Resultado parcial: o processamento foi cancelado e só as páginas examinadas até ali estão na lista.";
    if (!alertas.empty()) aviso += (aviso.empty() ? "" : "\n") + alertas;
    mostrar_aviso(aviso);
    atualizar_botoes();
    mostrar_detalhes();
}

void ListaDeCodigos::mostrar_detalhes() {
    const int linha = lista->GetSelectedRow();
    if (linha == wxNOT_FOUND || linha >= static_cast<int>(descricoes_.size()) ||
        descricoes_[std::size_t(linha)].detalhes.empty()) {
        lista->UnsetToolTip();
        return;
    }
    lista->SetToolTip(u8(descricoes_[std::size_t(linha)].detalhes));
}

void ListaDeCodigos::falhou() {
    resultados_.clear();
    descricoes_.clear();
    lista->UnsetToolTip();
    lista->DeleteAllItems();
    mostrar_aviso("O PDF não pôde ser examinado: veja o motivo no log abaixo.");
    atualizar_botoes();
}

bool ListaDeCodigos::copiar(const std::string& texto, const std::string& status) {
    if (!copiar_para_area_de_transferencia(texto)) {
        status_("Status: Não foi possível abrir a área de transferência; tente de novo.");
        return false;
    }
    status_(status);
    return true;
}

bool ListaDeCodigos::copiar_selecionado() {
    return copiar_linha(lista->GetSelectedRow());
}

bool ListaDeCodigos::copiar_linha(int linha) {
    if (linha == wxNOT_FOUND || linha < 0 || linha >= static_cast<int>(resultados_.size())) return false;
    return copiar(resultados_[static_cast<std::size_t>(linha)].texto, STATUS_CODIGO_COPIADO);
}

bool ListaDeCodigos::copiar_todos() {
    if (resultados_.empty()) return false;
    const std::string status = resultados_.size() == 1
                                   ? std::string(STATUS_CODIGO_COPIADO)
                                   : "Status: " + std::to_string(resultados_.size()) +
                                         " códigos copiados para a área de transferência, um por linha.";
    return copiar(textos_juntos(resultados_), status);
}

} // namespace extrator::janela
