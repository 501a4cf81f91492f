#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "busca/observador.hpp"
#include "busca/varredura_documento.hpp"
#include "window/lista_de_codigos.hpp"

namespace extrator::janela {

// Runs started and not yet finished, over the whole process. A worker counts itself out as its
// very last act, after its last use of the window and its last posted call.
int execucoes_em_andamento();
void contar_execucao(int delta);

// The status text of a file refused because a run is going (dropped on the window, or given by
// the file chooser after a drop has started a run); the run's next status replaces it.
inline constexpr const char* STATUS_RECUSA_EM_ANDAMENTO =
    "Status: Um arquivo já está sendo processado; aguarde o fim para abrir outro.";

// Owned by the window and declared last, so it goes first when the window is destroyed. Calls
// posted for the window run only while it lives and is not closing. When the window goes while
// a run is still going, the process ends at once: the run is abandoned rather than waited for,
// and the worker never sees the window or the application torn down beneath it.
class Presenca {
public:
    explicit Presenca(wxWindow& janela) : janela_(janela) {}
    Presenca(const Presenca&) = delete;
    Presenca& operator=(const Presenca&) = delete;
    ~Presenca();

    // Any thread.
    void postar(std::function<void()> chamada) const;

private:
    wxWindow& janela_;
    std::shared_ptr<void> viva_ = std::make_shared<char>();
    const std::weak_ptr<void> fraca_ = viva_;
};

} // namespace extrator::janela

// The main window. It also carries the QR search, forwarded to the document scan, and is the
// scan's observer: its progress lines go to `log` and its status texts to `lbl_status`.
class QRCodePDFFrame : public wxFrame, public extrator::Observador {
public:
    QRCodePDFFrame();
    // A window closed during a run: the log file's last line says the run was interrupted.
    ~QRCodePDFFrame() override;

    // Appends the message to the log file and posts it to the text box. Any thread.
    void log(const std::string& mensagem) override;
    // GUI thread only: the text box gets the message on a line of its own, appended (the text
    // already there is not rewritten); the view follows it while it is at the last line.
    void _append_text(const std::string& mensagem);
    // Any thread: the message joins the lines waiting for the text box, which one posted call
    // appends together; a worker that logs faster than the box can take costs it one append a
    // turn of the loop, not one a line.
    void enfileirar_na_caixa(const std::string& mensagem);
    // Only the log file, or only the text box, gets the message: the box shows advice where the
    // file keeps the call stack of a failure the program recognises. Any thread.
    void log_somente_no_arquivo(const std::string& mensagem);
    void log_somente_na_caixa(const std::string& mensagem);
    // A line for the log file alone; nothing after the window's last line. Any thread.
    void anexar_ao_arquivo(const std::string& mensagem);
    // GUI thread only: the message box that ends a run. A close of the window asked for while
    // it is up is carried out once it is gone.
    void mostrar_caixa(const std::string& texto, const std::string& titulo, long estilo);
    void iniciar_pulso();
    void parar_pulso();
    void on_timer_pulso(wxTimerEvent& event);
    void on_selecionar_pdf(wxCommandEvent& event);
    // "Cancelar": the run under way stops at its next step. GUI thread only.
    void on_cancelar(wxCommandEvent& event);
    // "Abrir arquivo de log": the log file in the system's program for text files.
    void on_abrir_log(wxCommandEvent& event);
    // Starts a run on the file as the dialog would, with its absolute path; refused, as the
    // disabled button refuses a click, while a run is going (false then). `avisos` are logged
    // right after the run header. GUI thread only.
    bool abrir_arquivo(const std::string& caminho_pdf, const std::vector<std::string>& avisos = {});
    // Whether a run is going or still being wound up: the button is disabled until the last
    // posted call of the run.
    bool ocupada() const { return !btn_selecionar->IsEnabled(); }
    // GUI thread only: the run on a path already absolute. While another run is going it is
    // refused (false), and the status line says why: a file can arrive from a drop, or from
    // the file chooser while a drop has started a run behind it.
    bool iniciar_execucao(const std::string& caminho_pdf, const std::vector<std::string>& avisos = {});
    // GUI thread only: the status line tells of a file refused while a run is going.
    void recusar_durante_execucao();
    // The body of a run's worker thread. No failure leaves it.
    void processar_pdf(std::string caminho_pdf);
    std::vector<extrator::QRCodeResult> extrair_qrcode_do_pdf(const std::string& caminho_pdf);
    extrator::ListaTextos tentar_na_pagina_renderizada(extrator::pdf::Pagina& pagina);
    extrator::ListaTextos tentar_nas_imagens_embutidas(extrator::pdf::Documento& doc,
                                                       extrator::pdf::Pagina& pagina);
    extrator::ListaTextos decodificar_em_variantes(const cv::Mat& img_bgr);
    std::vector<cv::Mat> gerar_variantes(const cv::Mat& img_bgr);
    extrator::TextosLidos decode_opencv_qr(const cv::Mat& img_bgr);
    extrator::ListaTextos remover_duplicados(const extrator::ListaTextos& lista);

    // The scan's status texts: a posted SetLabel of lbl_status. Any thread.
    void postar_status(const std::string& texto) override;

    std::atomic<bool> processando{false};
    std::unique_ptr<wxTimer> timer_pulso;
    std::filesystem::path log_path;
    // Set when the working folder cannot be written and the log went to the documents folder:
    // the first run says so.
    std::string aviso_pasta_do_log;
    wxButton* btn_selecionar = nullptr;
    wxButton* btn_cancelar = nullptr;
    wxButton* btn_abrir_log = nullptr;
    extrator::janela::ListaDeCodigos* lista_codigos = nullptr;
    wxTextCtrl* txt_resultado = nullptr;
    wxStaticText* lbl_status = nullptr;
    wxGauge* gauge = nullptr;

    // Opens a file in the system's program for it; tests hand in their own.
    std::function<bool(const std::filesystem::path&)> abrir_no_sistema;
    // The folder the file dialog opens in: that of the last file run.
    wxString pasta_do_ultimo_arquivo;

    extrator::Varredura varredura;
    // The log file's writes, and whether the window's last line has been written: a worker
    // still going writes nothing after it.
    std::mutex mutex_do_arquivo_;
    bool arquivo_encerrado_ = false;
    // The lines waiting for the text box, and whether the call that appends them is posted.
    std::mutex mutex_da_caixa_;
    std::vector<std::string> linhas_para_a_caixa_;
    bool descarga_postada_ = false;
    // Every call posted for this window goes through it. Last, so that it goes first.
    extrator::janela::Presenca presenca;
};
