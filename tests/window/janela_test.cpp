// The main window as it is built, laid out and resized, and its busy pulse.
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/panel.h>

#include "apoio_janela.hpp"

namespace extrator::teste {
namespace {

// Each test gets a fresh window over its own temporary folder. The geometry tests read the
// controls by index through controles() and wait in esperar_tamanho() before measuring.
class Janela : public ::testing::Test {
protected:
    PastaTemporaria pasta;
    // Must stay declared after pasta: members are built in declaration order and this one needs
    // the folder's path. Destruction runs the other way, so the window goes before the folder.
    JanelaDeTeste janela{pasta.caminho()};

    // Takes the frame's first child, so it needs a frame that has at least one.
    wxWindow* painel() const { return janela->GetChildren().GetFirst()->GetData(); }
    // Children come in the order they were created, and the tests rely on it: 1 is the button, 3
    // the text box, 4 the status label, 5 the gauge.
    std::vector<wxWindow*> controles() const {
        std::vector<wxWindow*> todos;
        for (wxWindow* w : painel()->GetChildren()) todos.push_back(w);
        return todos;
    }
    // Waits until the panel has taken the frame's client size and laid itself out.
    bool esperar_tamanho(const wxSize& externo) {
        // The frame's size alone is not enough, since the panel and its sizer may follow later.
        // GetBottom() is the last row inside the box, hence the + 1: a box at y 100 with height
        // 300 ends at 399, so the label must start at 400 + 20 = 420.
        return esperar_ate([&] {
            return janela->GetSize() == externo && painel()->GetSize() == janela->GetClientSize() &&
                   janela->txt_resultado->GetRect().GetBottom() + 1 + 20 == janela->lbl_status->GetRect().y;
        });
    }
};

TEST_F(Janela, AoIniciarMostraTextosTamanhoECentro) {
    EXPECT_EQ(utf8(janela->GetTitle()), "Extrator de QRCode de PDF");
    EXPECT_EQ(janela->GetSize(), wxSize(780, 580));
    EXPECT_TRUE(janela->IsShown());
    EXPECT_EQ(janela->GetParent(), nullptr);
    EXPECT_EQ(janela->GetWindowStyleFlag() & wxDEFAULT_FRAME_STYLE, long(wxDEFAULT_FRAME_STYLE));
    EXPECT_EQ(janela->GetMenuBar(), nullptr);
    EXPECT_EQ(janela->GetToolBar(), nullptr);
    EXPECT_EQ(janela->GetStatusBar(), nullptr);

    const wxRect area = wxDisplay(janela.operator->()).GetClientArea();
    const wxRect r = janela->GetScreenRect();
    // Centred means equal margins on both sides. An odd remainder cannot be split evenly, so one
    // pixel of difference is allowed: 1141 spare pixels give 570 and 571.
    EXPECT_NEAR(r.x - area.x, area.GetRight() - r.GetRight(), 1);
    EXPECT_NEAR(r.y - area.y, area.GetBottom() - r.GetBottom(), 1);

    // The panel is the only child and holds the six controls in their order.
    ASSERT_EQ(janela->GetChildren().size(), 1u);
    ASSERT_NE(dynamic_cast<wxPanel*>(painel()), nullptr);
    const std::vector<wxWindow*> c = controles();
    // Fatal on purpose, because the lines below index c[0] to c[5].
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(utf8(c[0]->GetLabel()), "Selecione um arquivo PDF para localizar e extrair o texto do QRCode:");
    EXPECT_EQ(c[1], janela->btn_selecionar);
    EXPECT_EQ(utf8(c[2]->GetLabel()), "Resultado / Log do processamento:");
    EXPECT_EQ(c[3], janela->txt_resultado);
    EXPECT_EQ(c[4], janela->lbl_status);
    EXPECT_EQ(c[5], janela->gauge);
    EXPECT_NE(dynamic_cast<wxStaticText*>(c[0]), nullptr);
    EXPECT_NE(dynamic_cast<wxStaticText*>(c[2]), nullptr);

    EXPECT_EQ(utf8(janela->btn_selecionar->GetLabel()), "Selecionar PDF");
    EXPECT_TRUE(janela->btn_selecionar->IsEnabled());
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
    ASSERT_TRUE(esperar_tamanho(wxSize(780, 580)));
    const std::vector<wxWindow*> c = controles();
    const int largura = painel()->GetClientSize().x;
    // From the top: gaps of 10, 10, 20, 10, 20, 10, and 10 to the bottom edge.
    const int lacunas[] = {10, 10, 20, 10, 20, 10};
    // Bottom edge of the control above, starting at the panel's top. If the first control is 17
    // high, it spans 10 to 27 and the second must start at 37.
    int y = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const wxRect r = c[i]->GetRect();
        SCOPED_TRACE(i);
        EXPECT_EQ(r.y, y + lacunas[i]);
        EXPECT_EQ(r.x, 10);
        y = r.y + r.height;
    }
    EXPECT_EQ(painel()->GetClientSize().y - y, 10);
    // Expanded items span the width less 10 on each side; button and caption keep theirs.
    for (wxWindow* w : {c[0], c[3], c[4], c[5]}) EXPECT_EQ(w->GetSize().x, largura - 20);
    EXPECT_EQ(c[1]->GetSize(), c[1]->GetBestSize());
    EXPECT_EQ(c[2]->GetSize().x, c[2]->GetBestSize().x);
}

TEST_F(Janela, RedimensionarMudaSoAAlturaDaCaixaEALarguraDosExpandidos) {
    ASSERT_TRUE(esperar_tamanho(wxSize(780, 580)));
    const std::vector<wxWindow*> c = controles();
    std::vector<wxRect> antes;
    // The baseline at 780 × 580. Every case is compared with it, not with the case before, so dx
    // and dy are differences from that size: 880 × 680 gives 100 and 100.
    for (wxWindow* w : c) antes.push_back(w->GetRect());

    struct Caso {
        wxSize tamanho;
        int dx, dy;
    };
    for (const Caso caso : {Caso{{780, 780}, 0, 200}, Caso{{780, 500}, 0, -80}, Caso{{980, 580}, 200, 0},
                            Caso{{880, 680}, 100, 100}}) {
        SCOPED_TRACE(testing::Message() << caso.tamanho.x << "x" << caso.tamanho.y);
        janela->SetSize(caso.tamanho);
        // Without this wait the rectangles below could still be those of the previous size.
        ASSERT_TRUE(esperar_tamanho(caso.tamanho));
        for (std::size_t i = 0; i < c.size(); ++i) {
            SCOPED_TRACE(i);
            const wxRect r = c[i]->GetRect();
            const bool expandido = i != 1 && i != 2;
            EXPECT_EQ(r.x, antes[i].x);
            EXPECT_EQ(r.width, antes[i].width + (expandido ? caso.dx : 0));
            // The text box alone absorbs the height change, and what lies below it shifts by the
            // same amount. At 780 × 500 the box is 80 shorter and the label and gauge sit 80
            // higher.
            EXPECT_EQ(r.height, antes[i].height + (i == 3 ? caso.dy : 0));
            EXPECT_EQ(r.y, antes[i].y + (i > 3 ? caso.dy : 0));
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
