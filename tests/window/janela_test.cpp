// The main window as it is built, laid out and resized, and its busy pulse.
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/panel.h>

#include "apoio_janela.hpp"

namespace extrator::teste {
namespace {

class Janela : public ::testing::Test {
protected:
    PastaTemporaria pasta;
    // Must stay declared after pasta: members are built in declaration order and this one needs
    // the folder's path. Destruction runs the other way, so the window goes before the folder.
    JanelaDeTeste janela{pasta.caminho()};

    wxWindow* painel() const { return janela->GetChildren().GetFirst()->GetData(); }
    std::vector<wxWindow*> controles() const {
        std::vector<wxWindow*> todos;
        for (wxWindow* w : painel()->GetChildren()) todos.push_back(w);
        return todos;
    }
    // Waits until the panel has taken the frame's client size and laid itself out.
    bool esperar_tamanho(const wxSize& externo) {
        return esperar_ate([&] {
            return janela->GetSize() == externo && painel()->GetSize() == janela->GetClientSize() &&
                   janela->txt_resultado->GetRect().GetBottom() + 1 + 10 == janela->lbl_status->GetRect().y;
        });
    }
    // The controls stacked from top to bottom; the three buttons share one row.
    std::vector<wxWindow*> coluna() const {
        const std::vector<wxWindow*> c = controles();
        return {c[0], c[1], c[4], c[5], c[6], c[7], c[8]};
    }
};

TEST_F(Janela, AoIniciarMostraTextosTamanhoECentro) {
    EXPECT_EQ(utf8(janela->GetTitle()), "Extrator de QRCode de PDF");
    EXPECT_EQ(janela->GetSize(), janela->FromDIP(wxSize(900, 700)));
    EXPECT_TRUE(janela->IsShown());
    EXPECT_EQ(janela->GetParent(), nullptr);
    EXPECT_EQ(janela->GetWindowStyleFlag() & wxDEFAULT_FRAME_STYLE, long(wxDEFAULT_FRAME_STYLE));
    EXPECT_EQ(janela->GetMenuBar(), nullptr);
    EXPECT_EQ(janela->GetToolBar(), nullptr);
    EXPECT_EQ(janela->GetStatusBar(), nullptr);

    const wxRect area = wxDisplay(janela.operator->()).GetClientArea();
    const wxRect r = janela->GetScreenRect();
    EXPECT_NEAR(r.x - area.x, area.GetRight() - r.GetRight(), 1);
    EXPECT_NEAR(r.y - area.y, area.GetBottom() - r.GetBottom(), 1);

    // The panel is the only child and holds the controls in their order.
    ASSERT_EQ(janela->GetChildren().size(), 1u);
    ASSERT_NE(dynamic_cast<wxPanel*>(painel()), nullptr);
    const std::vector<wxWindow*> c = controles();
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(utf8(c[0]->GetLabel()), "Selecione um arquivo PDF para localizar e extrair o texto do QRCode:");
    EXPECT_EQ(c[1], janela->btn_selecionar);
    EXPECT_EQ(c[2], janela->btn_cancelar);
    EXPECT_EQ(c[3], janela->btn_abrir_log);
    EXPECT_EQ(c[4], janela->lista_codigos);
    EXPECT_EQ(utf8(c[5]->GetLabel()), "Resultado / Log do processamento:");
    EXPECT_EQ(c[6], janela->txt_resultado);
    EXPECT_EQ(c[7], janela->lbl_status);
    EXPECT_EQ(c[8], janela->gauge);
    EXPECT_NE(dynamic_cast<wxStaticText*>(c[0]), nullptr);
    EXPECT_NE(dynamic_cast<wxStaticText*>(c[5]), nullptr);

    EXPECT_EQ(utf8(janela->btn_selecionar->GetLabel()), "Selecionar PDF");
    EXPECT_TRUE(janela->btn_selecionar->IsEnabled());
    EXPECT_EQ(utf8(janela->btn_cancelar->GetLabel()), "Cancelar");
    EXPECT_FALSE(janela->btn_cancelar->IsEnabled());
    EXPECT_EQ(utf8(janela->btn_abrir_log->GetLabel()), "Abrir arquivo de log");
    EXPECT_TRUE(janela->btn_abrir_log->IsEnabled());
    // Before any run the list's place says what will appear there, and that a PDF can be dropped.
    EXPECT_FALSE(janela->lista_codigos->lista->IsShown());
    EXPECT_TRUE(janela->lista_codigos->lbl_aviso->IsShown());
    EXPECT_EQ(utf8(janela->lista_codigos->lbl_aviso->GetLabel()),
              "Os QR codes encontrados aparecerão aqui. Você também pode arrastar um PDF para esta janela.");
    EXPECT_FALSE(janela->lista_codigos->btn_copiar->IsEnabled());
    EXPECT_FALSE(janela->lista_codigos->btn_copiar_todos->IsEnabled());
    EXPECT_EQ(utf8(janela->txt_resultado->GetValue()), "");
    EXPECT_TRUE(janela->txt_resultado->IsMultiLine());
    EXPECT_FALSE(janela->txt_resultado->IsEditable());
    EXPECT_TRUE(janela->txt_resultado->HasFlag(wxHSCROLL));
    EXPECT_EQ(utf8(janela->lbl_status->GetLabel()), "Status: Aguardando seleção de arquivo.");
    EXPECT_EQ(janela->gauge->GetRange(), 100);
    EXPECT_EQ(janela->gauge->GetValue(), 0);
    EXPECT_TRUE(janela->gauge->HasFlag(wxGA_HORIZONTAL));
    ASSERT_NE(janela->timer_pulso, nullptr);
    EXPECT_FALSE(janela->timer_pulso->IsRunning());
    EXPECT_EQ(janela->timer_pulso->GetOwner(), janela.operator->());
    EXPECT_FALSE(janela->processando);
}

TEST_F(Janela, ItensComBordasDeDezPixels) {
    ASSERT_TRUE(esperar_tamanho(janela->FromDIP(wxSize(900, 700))));
    const std::vector<wxWindow*> c = controles();
    const std::vector<wxWindow*> col = coluna();
    const int largura = painel()->GetClientSize().x;
    // From the top, 10 between items and to the edges.
    int y = 0;
    for (std::size_t i = 0; i < col.size(); ++i) {
        const wxRect r = col[i]->GetRect();
        SCOPED_TRACE(i);
        EXPECT_EQ(r.y, y + 10);
        EXPECT_EQ(r.x, 10);
        y = r.y + r.height;
    }
    EXPECT_EQ(painel()->GetClientSize().y - y, 10);
    // Expanded items span the width less 10 on each side; buttons and caption keep theirs.
    for (wxWindow* w : {c[0], c[4], c[6], c[7], c[8]}) EXPECT_EQ(w->GetSize().x, largura - 20);
    for (wxWindow* w : {c[1], c[2], c[3]}) {
        EXPECT_EQ(w->GetSize(), w->GetBestSize());
        EXPECT_EQ(w->GetRect().y, c[1]->GetRect().y);
    }
    EXPECT_EQ(c[2]->GetRect().x, c[1]->GetRect().GetRight() + 1 + 10);
    EXPECT_EQ(c[3]->GetRect().GetRight() + 1, largura - 10);
    EXPECT_EQ(c[5]->GetSize().x, c[5]->GetBestSize().x);
    // The list gets two parts of the free height, the log box three.
    EXPECT_GT(c[4]->GetSize().y, c[6]->GetSize().y / 2);
    EXPECT_LT(c[4]->GetSize().y, c[6]->GetSize().y);
}

TEST_F(Janela, RedimensionarMudaSoAAlturaDaListaEDaCaixaEALarguraDosExpandidos) {
    const wxSize inicial = janela->FromDIP(wxSize(900, 700));
    ASSERT_TRUE(esperar_tamanho(inicial));
    const std::vector<wxWindow*> c = controles();
    std::vector<wxRect> antes;
    for (wxWindow* w : c) antes.push_back(w->GetRect());

    struct Caso {
        int dx, dy;
    };
    for (const Caso caso : {Caso{0, 200}, Caso{0, -80}, Caso{200, 0}, Caso{100, 100}}) {
        const wxSize tamanho(inicial.x + caso.dx, inicial.y + caso.dy);
        SCOPED_TRACE(testing::Message() << tamanho.x << "x" << tamanho.y);
        janela->SetSize(tamanho);
        ASSERT_TRUE(esperar_tamanho(tamanho));
        // The free height is shared 2 : 3 between the list and the log box.
        const int dy_lista = c[4]->GetRect().height - antes[4].height;
        const int dy_caixa = c[6]->GetRect().height - antes[6].height;
        EXPECT_EQ(dy_lista + dy_caixa, caso.dy);
        EXPECT_NEAR(dy_lista, caso.dy * 2 / 5, 1);
        for (std::size_t i = 0; i < c.size(); ++i) {
            SCOPED_TRACE(i);
            const wxRect r = c[i]->GetRect();
            const bool expandido = i == 0 || i == 4 || i >= 6;
            const int dy_acima = i > 6 ? caso.dy : i > 4 ? dy_lista : 0;
            EXPECT_EQ(r.x, antes[i].x + (i == 3 ? caso.dx : 0));
            EXPECT_EQ(r.width, antes[i].width + (expandido ? caso.dx : 0));
            EXPECT_EQ(r.height, antes[i].height + (i == 4 ? dy_lista : i == 6 ? dy_caixa : 0));
            EXPECT_EQ(r.y, antes[i].y + dy_acima);
        }
    }
}

TEST_F(Janela, IniciarPulsoLigaOTemporizadorUmaVez) {
    janela->processando = true;
    janela->iniciar_pulso();
    ASSERT_TRUE(janela->timer_pulso->IsRunning());
    EXPECT_EQ(janela->timer_pulso->GetInterval(), 120);
    EXPECT_FALSE(janela->timer_pulso->IsOneShot());

    // Already running: it keeps going, with the same period.
    janela->iniciar_pulso();
    EXPECT_TRUE(janela->timer_pulso->IsRunning());
    EXPECT_EQ(janela->timer_pulso->GetInterval(), 120);

    janela->parar_pulso();
    EXPECT_FALSE(janela->timer_pulso->IsRunning());
    // Stopping a pulse that is already stopped must be harmless.
    janela->parar_pulso();
    EXPECT_FALSE(janela->timer_pulso->IsRunning());
    janela->processando = false;
}

TEST_F(Janela, TiquesSemExecucaoNaoMexemNaBarra) {
    int tiques = 0;
    auto contar = [&](wxTimerEvent& e) {
        ++tiques;
        // Lets the event go on to the window's own tick handler. Without it this counter would
        // swallow the ticks and the gauge check would prove nothing.
        e.Skip();
    };
    janela->Bind(wxEVT_TIMER, contar, janela->timer_pulso->GetId());
    janela->processando = false;
    janela->gauge->SetValue(0);
    janela->iniciar_pulso();
    // Cleared again after the start, so that a nonzero value later can only come from a tick.
    janela->gauge->SetValue(0);
    ASSERT_TRUE(esperar_ate([&] { return tiques >= 3; }));
    EXPECT_EQ(janela->gauge->GetValue(), 0);
    EXPECT_TRUE(janela->timer_pulso->IsRunning());  // ticking goes on until it is stopped
    janela->parar_pulso();
    // The handler refers to the local tiques, while the window outlives the test body, so it must
    // be detached here. Unbind finds a functor by its address, which is why the lambda has a name.
    janela->Unbind(wxEVT_TIMER, contar, janela->timer_pulso->GetId());
}

} // namespace
} // namespace extrator::teste
