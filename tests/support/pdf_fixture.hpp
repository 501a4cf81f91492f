#pragma once
// Small PDF files made in code with MuPDF's writing API, for the tests.
//
//   PdfFixture pdf;
//   int p = pdf.nova_pagina();                                      // 200 × 200 pt
//   pdf.desenhar_qr_vetorial(p, qr_modulos("olá"), 20, 20, 4);      // vector code
//   int xref = pdf.adicionar_imagem(p, ImagemFixture::dct_rgb(qr_imagem("x", 4, 4)),
//                                   10, 110, 80, 80);
//   pdf.salvar(caminho);
//
// Positions are in points from the page's top-left corner, y growing downwards.
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "pdf/mupdf.hpp"

namespace extrator::teste {

// The modules of a QR code, one pixel each, without quiet zone: CV_8UC1, 0 black, 255 white.
cv::Mat qr_modulos(const std::string& texto);

// A code as a BGR picture: `px_por_modulo` pixels per module and a white quiet zone of
// `margem_modulos` modules on every side.
cv::Mat qr_imagem(const std::string& texto, int px_por_modulo = 4, int margem_modulos = 4);

// One image XObject as it will be stored: dictionary entries and stream bytes.
struct ImagemFixture {
    // Flate-compressed 8-bit samples.
    static ImagemFixture flate_rgb(const cv::Mat& bgr);
    static ImagemFixture flate_cinza(const cv::Mat& imagem);  // converted to grey if BGR
    // Baseline JPEG from cv::imencode.
    static ImagemFixture dct_rgb(const cv::Mat& bgr, int qualidade = 95);
    static ImagemFixture dct_cinza(const cv::Mat& imagem, int qualidade = 95);
    // Four-component JPEG in DeviceCMYK. With `decode_invertido` the samples are stored
    // inverted and the dictionary carries /Decode [1 0 1 0 1 0 1 0], so the page looks the same.
    static ImagemFixture dct_cmyk(const cv::Mat& bgr, bool decode_invertido = false);
    // Flate RGB colour with a Flate grey /SMask (`alpha`: CV_8UC1, 255 opaque).
    static ImagemFixture com_smask(const cv::Mat& bgr, const cv::Mat& alpha);
    // A 1-bit /ImageMask stencil: the page paints (black) where `imagem` is dark.
    static ImagemFixture estencil(const cv::Mat& imagem);
    // 1-bit CCITT Group 4 of the picture thresholded at 128.
    static ImagemFixture ccitt(const cv::Mat& imagem);
    // JPEG 2000 from cv::imencode; check jpx_disponivel() first.
    static ImagemFixture jpx(const cv::Mat& bgr);
    static bool jpx_disponivel();
    // A JPEG 2000 stream of garbage: MuPDF fails when it decodes it, and MuPDF 1.21 also fails
    // to render a page that draws it (see adicionar_imagem_sem_desenhar).
    static ImagemFixture corrompida(int largura = 32, int altura = 32);
    // Samples in a colour space no one knows: extraction fails, the page still renders.
    static ImagemFixture cor_desconhecida(int largura = 32, int altura = 32);
    // A "JPEG" of garbage bytes: handed over as stored, and no reader makes a picture of it.
    static ImagemFixture ilegivel(int largura = 32, int altura = 32);

    // A grey baseline JPEG of `largura_real` × `altura_real` whose frame header claims
    // `largura` × `altura` (up to 65535 each); the dictionary states the real size.
    static ImagemFixture jpeg_declarando(int largura, int altura, int largura_real = 32,
                                         int altura_real = 32);

    int largura = 0;
    int altura = 0;
    int bits_por_componente = 8;
    std::string espaco_de_cor = "DeviceRGB";  // empty for a stencil
    std::string filtro;                       // empty: stored uncompressed
    std::vector<float> decode;                // empty: no /Decode
    bool mascara_de_imagem = false;           // /ImageMask true
    int ccitt_k = 0;                          // nonzero: /DecodeParms << /K k /Columns /Rows >>
    std::vector<unsigned char> dados;         // the stream, already encoded by `filtro`
    std::shared_ptr<ImagemFixture> smask;
};

struct SenhasFixture {
    std::string usuario;  // needed to open the file
    std::string dono;     // needed to change it
};

class PdfFixture {
public:
    PdfFixture();
    ~PdfFixture();
    PdfFixture(const PdfFixture&) = delete;
    PdfFixture& operator=(const PdfFixture&) = delete;

    // Appends a page; returns its index, counted from 0.
    int nova_pagina(float largura_pt = 200, float altura_pt = 200);

    // Fills one black square per dark module (0) of `modulos`, `modulo_pt` points wide, the
    // code's top-left corner at (x, y). The page's white is the quiet zone.
    void desenhar_qr_vetorial(int pagina, const cv::Mat& modulos, float x, float y,
                              float modulo_pt);

    // Stores the image as a new object, draws it into the (x, y, w, h) box and returns its
    // object number.
    int adicionar_imagem(int pagina, const ImagemFixture& imagem, float x, float y, float w,
                         float h);
    // Stores the image and names it in the page's resources without drawing it.
    int adicionar_imagem_sem_desenhar(int pagina, const ImagemFixture& imagem);
    // Draws an image object already stored, under a new resource name.
    void referenciar_imagem(int pagina, int xref, float x, float y, float w, float h);
    // Stores the image and draws it through `niveis` nested Form XObjects; returns its number.
    int adicionar_imagem_em_formulario(int pagina, const ImagemFixture& imagem, float x, float y,
                                       float w, float h, int niveis = 1);
    // Forms F1 → F2 → ... → Fn → F1 through their resources; F1 also holds and draws the image.
    // Returns the image's object number.
    int adicionar_formularios_em_ciclo(int pagina, const ImagemFixture& imagem, float x, float y,
                                       float w, float h, int tamanho_do_ciclo = 2);
    // Forms F1 → F2 → ... → Fn, each naming the next one twice in its resources (and drawing
    // it once); Fn holds and draws the image. A walk that follows every path of the resources
    // meets Fn 2^(n-1) times. Returns the image's object number.
    int adicionar_formularios_compartilhados(int pagina, const ImagemFixture& imagem, float x,
                                             float y, float w, float h, int niveis);
    // The page's /MediaBox (or another box: "CropBox"...) as given, not normalised: it may be
    // empty, negative or inverted.
    void definir_caixa(int pagina, float x0, float y0, float x1, float y1,
                       const std::string& nome = "MediaBox");
    // The page's /Rotate, any number of degrees.
    void girar(int pagina, int graus);
    // Raw content operators appended to the page.
    void adicionar_conteudo(int pagina, const std::string& operadores);

    // Stores the image as a new object that nothing references yet; returns its number.
    int guardar_imagem(const ImagemFixture& imagem);
    // Stores an object written in PDF syntax ("<< /Type /Pattern ... >>", references as
    // "12 0 R"), as a stream holding `conteudo` when that is given; returns its number.
    int guardar_objeto(const std::string& dicionario, const std::string* conteudo = nullptr);
    // The same as a Flate stream (/Filter /FlateDecode added), the way writers store content.
    int guardar_objeto_comprimido(const std::string& dicionario, const std::string& conteudo);
    // A PostScript calculator function (FunctionType 4, one input, one output) whose braces
    // nest `niveis` deep and that gives mid grey, stored compressed; returns its object number.
    int guardar_calculadora_aninhada(int niveis);
    // Fills the (x, y, w, h) box with an axial shading, left to right over the box, whose
    // colour (DeviceGray) is the function `funcao` (an object number), through the sh operator.
    void sombrear(int pagina, int funcao, float x, float y, float w, float h);
    // Fills the (x, y, w, h) box with a tiling pattern whose cell fills itself with the same
    // pattern, named in the cell's own resources.
    void pintar_com_padrao_que_se_pinta(int pagina, float x, float y, float w, float h);
    // Puts `valor` (PDF syntax) under /`categoria`/`nome` of the page's resources:
    // ("Pattern", "P1", "12 0 R").
    void definir_recurso(int pagina, const std::string& categoria, const std::string& nome,
                         const std::string& valor);
    // Appends an annotation (PDF syntax) to the page's /Annots.
    void adicionar_anotacao(int pagina, const std::string& anotacao);
    // Leaves the page's object in a state MuPDF cannot load, in a page tree that is sound:
    // no /MediaBox of its own, /Annots, and a /Parent that is its own parent, so that
    // looking up what the page inherits meets a cycle. Done when the file is saved.
    void estragar_pagina(int pagina);
    // Puts the pages into the document's page tree, as salvar does, so that the tree can be
    // changed through documento() before it is written. Calling it again adds only new pages.
    void inserir_paginas();

    // The object number of the last Form XObject made (a stream that is not an image).
    int ultimo_formulario() const { return ultimo_formulario_; }

    // Writes the file; with a password the file is encrypted (AES-256).
    void salvar(const std::string& caminho, const SenhasFixture& senhas = {});
    // Saves linearized, as for reading over a network: MuPDF puts the first page, then the
    // hint stream, then the other pages.
    void salvar_linearizado(const std::string& caminho);

    fz_context* contexto() const { return contexto_.get(); }
    pdf_document* documento() const { return doc_; }

private:
    struct PaginaFixture;
    PaginaFixture& pagina(int indice);
    pdf_obj* nova_imagem(const ImagemFixture& imagem);  // owned reference
    std::string nome_xobjeto(PaginaFixture& p, pdf_obj* ref);

    pdf::Contexto contexto_;
    pdf_document* doc_ = nullptr;
    std::vector<std::unique_ptr<PaginaFixture>> paginas_;
    int nomes_ = 0;
    int ultimo_formulario_ = 0;
    int inseridas_ = 0;  // pages already in the document's tree
    std::vector<int> estragadas_;
    bool linearizar_ = false;
};

// A file path under the system's temporary folder, unique to this process and `nome`;
// removed when the object goes.
class ArquivoTemporario {
public:
    explicit ArquivoTemporario(const std::string& nome);
    ~ArquivoTemporario();
    ArquivoTemporario(const ArquivoTemporario&) = delete;
    ArquivoTemporario& operator=(const ArquivoTemporario&) = delete;
    const std::string& caminho() const { return caminho_; }

private:
    std::string caminho_;
};

}  // namespace extrator::teste
