#include "support/pdf_fixture.hpp"

#include <algorithm>
#include <cstdio>
#include <random>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <jpeglib.h>
#include <zlib.h>

namespace extrator::teste {

using pdf::chamar;
using pdf::Objeto;

// ---------------------------------------------------------------- pictures

cv::Mat qr_modulos(const std::string& texto) {
    // The result has one pixel per module, 0 for dark and 255 for light, with no margin. Both the
    // vector drawing and qr_imagem rely on that scale.
    cv::Mat codificado;
    cv::QRCodeEncoder::create()->encode(texto, codificado);
    if (codificado.empty()) throw std::runtime_error("QRCodeEncoder não codificou: " + texto);
    if (codificado.channels() != 1) cv::cvtColor(codificado, codificado, cv::COLOR_BGR2GRAY);
    // The encoder adds a quiet zone; the finder patterns mark the symbol's corners.
    cv::Mat escuro = codificado < 128;
    // The box is taken around the dark pixels, so whatever light border the encoder left
    // disappears and pixel (0, 0) is the symbol's first module.
    const cv::Rect caixa = cv::boundingRect(escuro);
    cv::Mat modulos = codificado(caixa).clone();
    cv::threshold(modulos, modulos, 127, 255, cv::THRESH_BINARY);
    return modulos;
}

// The margin is counted in modules and added before scaling, so it grows with the code. A
// 21-module symbol with margem_modulos 4 and px_por_modulo 4 gives (21 + 8) * 4 = 116 pixels a
// side.
cv::Mat qr_imagem(const std::string& texto, int px_por_modulo, int margem_modulos) {
    cv::Mat modulos = qr_modulos(texto);
    cv::copyMakeBorder(modulos, modulos, margem_modulos, margem_modulos, margem_modulos,
                       margem_modulos, cv::BORDER_CONSTANT, cv::Scalar(255));
    cv::Mat grande;
    // Nearest-neighbor scaling by a whole factor repeats each module exactly; an interpolating
    // filter would put gray pixels on the edges.
    cv::resize(modulos, grande, {}, px_por_modulo, px_por_modulo, cv::INTER_NEAREST);
    cv::Mat bgr;
    cv::cvtColor(grande, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

namespace {

// A one-channel picture comes back as a header over the same pixels, not a copy, so callers must
// only read the result.
cv::Mat em_cinza(const cv::Mat& imagem) {
    if (imagem.channels() == 1) return imagem;
    cv::Mat cinza;
    cv::cvtColor(imagem, cinza, imagem.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return cinza;
}

// Rows of a cv::Mat may have gaps between them, for instance in a crop. A clone is always
// contiguous, so the bytes can then be taken as a single run, top row first, with no padding.
std::vector<unsigned char> bytes_de(const cv::Mat& m) {
    cv::Mat c = m.isContinuous() ? m : m.clone();
    return std::vector<unsigned char>(c.data, c.data + c.total() * c.elemSize());
}

std::vector<unsigned char> deflate(const std::vector<unsigned char>& dados) {
    // tamanho goes in as the capacity and comes out as the length really written. compressBound
    // gives a capacity that is enough for any input of this size, and the final resize drops the
    // unused tail.
    uLongf tamanho = compressBound(uLong(dados.size()));
    std::vector<unsigned char> saida(tamanho);
    if (compress2(saida.data(), &tamanho, dados.data(), uLong(dados.size()), 9) != Z_OK)
        throw std::runtime_error("zlib falhou");
    saida.resize(tamanho);
    return saida;
}

// 1 bit per pixel, rows padded to a byte; bit 1 where the picture is light.
std::vector<unsigned char> bits_claros(const cv::Mat& cinza) {
    // Rounds up to whole bytes: 116 pixels need (116 + 7) / 8 = 15 bytes, the last one half used.
    const int por_linha = (cinza.cols + 7) / 8;
    std::vector<unsigned char> bits(std::size_t(por_linha) * cinza.rows, 0);
    // The leftmost pixel takes the highest bit. Pixel x = 10 lands in byte 1 with mask 0x80 >> 2 =
    // 0x20. The buffer starts at zero, so dark pixels and row padding need no write.
    for (int y = 0; y < cinza.rows; ++y)
        for (int x = 0; x < cinza.cols; ++x)
            if (cinza.at<unsigned char>(y, x) >= 128)
                bits[std::size_t(y) * por_linha + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    return bits;
}

// Uses libjpeg directly because cv::imencode would take four channels as BGRA, not as CMYK. The
// samples are stored as given, and any inversion is the caller's business.
std::vector<unsigned char> jpeg_cmyk(const cv::Mat& cmyk) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr erro{};
    // The error handler has to be in place before jpeg_create_compress, which already reports
    // through it.
    cinfo.err = jpeg_std_error(&erro);
    jpeg_create_compress(&cinfo);
    unsigned char* memoria = nullptr;
    unsigned long tamanho = 0;
    // libjpeg allocates this buffer and may move it as the output grows. The pointer and size are
    // final only after jpeg_finish_compress, and the caller releases the memory with free.
    jpeg_mem_dest(&cinfo, &memoria, &tamanho);
    cinfo.image_width = JDIMENSION(cmyk.cols);
    cinfo.image_height = JDIMENSION(cmyk.rows);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so the input fields must be set before this call, and
    // the quality after it, since the defaults include a quality of their own.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW linha = const_cast<JSAMPROW>(cmyk.ptr<unsigned char>(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &linha, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<unsigned char> saida(memoria, memoria + tamanho);
    jpeg_destroy_compress(&cinfo);
    free(memoria);
    return saida;
}

// Turns a false return from OpenCV into an exception, so a picture that was not encoded stops the
// test instead of becoming an empty image stream.
std::vector<unsigned char> imencode(const char* extensao, const cv::Mat& m,
                                    const std::vector<int>& parametros = {}) {
    std::vector<unsigned char> saida;
    if (!cv::imencode(extensao, m, saida, parametros))
        throw std::runtime_error(std::string("cv::imencode falhou para ") + extensao);
    return saida;
}

}  // namespace

// OpenCV keeps pixels as BGR and PDF reads three-component samples as RGB, so the channels are
// swapped before compressing. Without the swap red and blue would trade places.
ImagemFixture ImagemFixture::flate_rgb(const cv::Mat& bgr) {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    ImagemFixture f;
    f.largura = bgr.cols;
    f.altura = bgr.rows;
    f.filtro = "FlateDecode";
    f.dados = deflate(bytes_de(rgb));
    return f;
}

ImagemFixture ImagemFixture::flate_cinza(const cv::Mat& imagem) {
    ImagemFixture f;
    f.largura = imagem.cols;
    f.altura = imagem.rows;
    f.espaco_de_cor = "DeviceGray";
    f.filtro = "FlateDecode";
    f.dados = deflate(bytes_de(em_cinza(imagem)));
    return f;
}

// No channel swap here: cv::imencode expects BGR and writes the JPEG's colors in the right order
// itself.
ImagemFixture ImagemFixture::dct_rgb(const cv::Mat& bgr, int qualidade) {
    ImagemFixture f;
    f.largura = bgr.cols;
    f.altura = bgr.rows;
    f.filtro = "DCTDecode";
    f.dados = imencode(".jpg", bgr, {cv::IMWRITE_JPEG_QUALITY, qualidade});
    return f;
}

ImagemFixture ImagemFixture::dct_cinza(const cv::Mat& imagem, int qualidade) {
    ImagemFixture f;
    f.largura = imagem.cols;
    f.altura = imagem.rows;
    f.espaco_de_cor = "DeviceGray";
    f.filtro = "DCTDecode";
    f.dados = imencode(".jpg", em_cinza(imagem), {cv::IMWRITE_JPEG_QUALITY, qualidade});
    return f;
}

// Converts by taking the common part of the three inks out as black. Pure red gives c = 0, m =
// 255, a = 255, k = 0, stored as (0, 255, 255, 0); gray 100 gives k = 155 and no other ink.
ImagemFixture ImagemFixture::dct_cmyk(const cv::Mat& bgr, bool decode_invertido) {
    cv::Mat cmyk(bgr.rows, bgr.cols, CV_8UC4);
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            const int c = 255 - p[2], m = 255 - p[1], a = 255 - p[0];
            const int k = std::min({c, m, a});
            const int resto = 255 - k;
            cv::Vec4b v(0, 0, 0, static_cast<unsigned char>(k));
            // For pure black k is 255 and resto is 0. The inks then stay at zero, which also
            // avoids dividing by zero.
            if (resto > 0) {
                v[0] = static_cast<unsigned char>((c - k) * 255 / resto);
                v[1] = static_cast<unsigned char>((m - k) * 255 / resto);
                v[2] = static_cast<unsigned char>((a - k) * 255 / resto);
            }
            if (decode_invertido)
                for (int i = 0; i < 4; ++i) v[i] = static_cast<unsigned char>(255 - v[i]);
            cmyk.at<cv::Vec4b>(y, x) = v;
        }
    }
    ImagemFixture f;
    f.largura = bgr.cols;
    f.altura = bgr.rows;
    f.espaco_de_cor = "DeviceCMYK";
    f.filtro = "DCTDecode";
    f.dados = jpeg_cmyk(cmyk);
    // This array maps each component back from inverted to normal, so it must go together with the
    // inverted samples. Black is stored as (255, 255, 255, 0) and reads again as (0, 0, 0, 255);
    // with only one of the two the picture would show as a negative.
    if (decode_invertido) f.decode = {1, 0, 1, 0, 1, 0, 1, 0};
    return f;
}

// The mask is a complete gray image with its own size, 255 for opaque and 0 for transparent. It is
// stored as a separate object when nova_imagem meets it.
ImagemFixture ImagemFixture::com_smask(const cv::Mat& bgr, const cv::Mat& alpha) {
    ImagemFixture f = flate_rgb(bgr);
    f.smask = std::make_shared<ImagemFixture>(flate_cinza(alpha));
    return f;
}

// A stencil has no colors of its own: it paints with the current fill color, so the color space is
// cleared and nova_imagem leaves that key out. Pixels below 128 become 0 bits and are the ones
// painted.
ImagemFixture ImagemFixture::estencil(const cv::Mat& imagem) {
    ImagemFixture f;
    f.largura = imagem.cols;
    f.altura = imagem.rows;
    f.bits_por_componente = 1;
    f.espaco_de_cor.clear();
    f.mascara_de_imagem = true;
    f.filtro = "FlateDecode";
    // With the default /Decode [0 1] a 0 bit paints.
    f.dados = deflate(bits_claros(em_cinza(imagem)));
    return f;
}

ImagemFixture ImagemFixture::ccitt(const cv::Mat& imagem) {
    const cv::Mat cinza = em_cinza(imagem);
    const std::vector<unsigned char> bits = bits_claros(cinza);
    fz_context* ctx = nullptr;
    // Declared before the buffer so that it is destroyed after it; the buffer was allocated in
    // this context.
    pdf::Contexto contexto;
    ctx = contexto.get();
    const unsigned char* dados = bits.data();
    const int w = cinza.cols, h = cinza.rows;
    pdf::Buffer buf(ctx, chamar(ctx, [=] { return fz_compress_ccitt_fax_g4(ctx, dados, w, h); }));
    unsigned char* p = nullptr;
    // p points into memory that buf owns, so the bytes are copied into the fixture before buf goes
    // out of scope.
    const std::size_t n = fz_buffer_storage(ctx, buf.get(), &p);
    ImagemFixture f;
    f.largura = w;
    f.altura = h;
    f.bits_por_componente = 1;
    f.espaco_de_cor = "DeviceGray";
    f.filtro = "CCITTFaxDecode";
    // A negative K means pure two-dimensional coding, Group 4, which is what the compressor above
    // writes. A nonzero value also makes nova_imagem write the decode parameters.
    f.ccitt_k = -1;
    f.dados.assign(p, p + n);
    return f;
}

// To be asked before jpx(), which throws when this OpenCV build cannot write JPEG 2000.
bool ImagemFixture::jpx_disponivel() { return cv::haveImageWriter(".jp2"); }

ImagemFixture ImagemFixture::jpx(const cv::Mat& bgr) {
    ImagemFixture f;
    f.largura = bgr.cols;
    f.altura = bgr.rows;
    f.filtro = "JPXDecode";
    f.dados = imencode(".jp2", bgr);
    return f;
}

// The dictionary is well formed and only the stream is garbage. The scan tests expect an error
// line for this image, whereas the garbage JPEG of ilegivel is expected to be reported as an image
// that could not be decoded.
ImagemFixture ImagemFixture::corrompida(int largura, int altura) {
    ImagemFixture f;
    f.largura = largura;
    f.altura = altura;
    f.filtro = "JPXDecode";
    const std::string lixo = "isto nao e JPEG 2000, so lixo que nenhum decodificador aceita";
    f.dados.assign(lixo.begin(), lixo.end());
    return f;
}

ImagemFixture ImagemFixture::cor_desconhecida(int largura, int altura) {
    ImagemFixture f;
    f.largura = largura;
    f.altura = altura;
    f.espaco_de_cor = "CorQueNaoExiste";
    f.dados.assign(std::size_t(largura) * altura, 0);
    return f;
}

ImagemFixture ImagemFixture::ilegivel(int largura, int altura) {
    ImagemFixture f;
    f.largura = largura;
    f.altura = altura;
    f.espaco_de_cor = "DeviceGray";
    f.filtro = "DCTDecode";
    const std::string lixo = "isto nao e um JPEG: bytes sem marcador nenhum";
    f.dados.assign(lixo.begin(), lixo.end());
    return f;
}

// Makes a real JPEG of the small size and then rewrites only the size in its frame header. The PDF
// dictionary keeps largura_real and altura_real, so the stream and the dictionary disagree about
// the dimensions.
ImagemFixture ImagemFixture::jpeg_declarando(int largura, int altura, int largura_real,
                                             int altura_real) {
    ImagemFixture f = dct_cinza(cv::Mat(altura_real, largura_real, CV_8UC1, cv::Scalar(255)));
    // The baseline frame header: FF C0, length, precision, height, width.
    std::vector<unsigned char>& d = f.dados;
    // Starts after the two-byte start marker and stops while eight more bytes still exist, so the
    // writes below stay inside the data. Sizes are 16-bit with the high byte first: a height of
    // 40000 is 0x9C40, written as 0x9C then 0x40.
    for (std::size_t i = 2; i + 8 < d.size(); ++i) {
        if (d[i] == 0xFF && d[i + 1] == 0xC0) {
            d[i + 5] = static_cast<unsigned char>(altura >> 8);
            d[i + 6] = static_cast<unsigned char>(altura);
            d[i + 7] = static_cast<unsigned char>(largura >> 8);
            d[i + 8] = static_cast<unsigned char>(largura);
            return f;
        }
    }
    throw std::runtime_error("JPEG sem cabeçalho de quadro");
}

// ---------------------------------------------------------------- the document

struct PdfFixture::PaginaFixture {
    float largura = 0;
    float altura = 0;
    // Page boxes by PDF key name, in the order given. They are written after the page is inserted,
    // so an entry named MediaBox replaces the one made from largura and altura.
    std::vector<std::pair<std::string, fz_rect>> caixas;
    int rotacao = 0;
    std::string conteudo;
    // An owned reference that keeps the resources alive until the page is inserted, and with them
    // the inner dictionary that xobjetos only borrows.
    Objeto recursos;
    pdf_obj* xobjetos = nullptr;  // inside `recursos`
    std::vector<std::string> anotacoes;
};

namespace {

std::string numero(float v) {
    std::ostringstream s;
    // The classic locale always writes a point as the decimal separator. Under a locale that uses
    // a comma, 0.6 would become "0,6" and break the content stream.
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

// Draws the XObject `nome` into the box whose top-left corner is (x, y) on a page `altura` high.
std::string desenhar_em(const std::string& nome, float altura, float x, float y, float w,
                        float h) {
    // Images, and the forms made here, fill the unit square, so the matrix scales it to w by h and
    // moves its lower-left corner. On a page 100 high, a box at (80, 80) of 6 by 6 gets y = 100 -
    // 80 - 6 = 14, giving "6 0 0 6 80 14 cm".
    return "q " + numero(w) + " 0 0 " + numero(h) + " " + numero(x) + " " +
           numero(altura - y - h) + " cm /" + nome + " Do Q\n";
}

pdf_obj* nova_forma(fz_context* ctx, pdf_document* doc, pdf_obj* recursos,
                    const std::string& conteudo) {
    // Compressed, as writers store them: MuPDF reads a Flate stream through more nested
    // exception handlers than a plain one, which shows in deeply nested forms.
    const std::vector<unsigned char> comprimido =
        deflate(std::vector<unsigned char>(conteudo.begin(), conteudo.end()));
    // MuPDF reports errors with longjmp, which skips C++ destructors. The calls into it therefore
    // work on plain pointers and numbers, while the vectors and strings that own the data stay
    // outside the lambda and outlive it.
    const unsigned char* dados = comprimido.data();
    const std::size_t n = comprimido.size();
    return chamar(ctx, [=] {
        pdf_obj* dict = pdf_new_dict(ctx, doc, 5);
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
        pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Form));
        pdf_dict_put_rect(ctx, dict, PDF_NAME(BBox), fz_make_rect(0, 0, 1, 1));
        pdf_dict_put(ctx, dict, PDF_NAME(Resources), recursos);
        pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
        fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, dados, n);
        // The last argument says the bytes are already encoded as the dictionary's Filter states.
        // The document keeps its own references, so the buffer and dictionary are dropped here and
        // the caller owns only the returned reference.
        pdf_obj* ref = pdf_add_stream(ctx, doc, buf, dict, 1);
        fz_drop_buffer(ctx, buf);
        pdf_drop_obj(ctx, dict);
        return ref;
    });
}

}  // namespace

PdfFixture::PdfFixture() {
    fz_context* ctx = contexto_.get();
    doc_ = chamar(ctx, [=] { return pdf_create_document(ctx); });
}

PdfFixture::~PdfFixture() {
    // The pages hold references to objects of the document, so they are released while the
    // document and the context still exist.
    paginas_.clear();
    pdf_drop_document(contexto_.get(), doc_);
}

PdfFixture::PaginaFixture& PdfFixture::pagina(int indice) {
    if (indice < 0 || indice >= int(paginas_.size()))
        throw std::out_of_range("PdfFixture: página inexistente");
    return *paginas_[std::size_t(indice)];
}

// Creates the page's data and its empty resources only; the PDF gets no page until salvar. The
// returned index is zero-based, unlike the page numbers the scan reports.
int PdfFixture::nova_pagina(float largura_pt, float altura_pt) {
    fz_context* ctx = contexto_.get();
    pdf_document* doc = doc_;
    auto p = std::make_unique<PaginaFixture>();
    p->largura = largura_pt;
    p->altura = altura_pt;
    p->recursos = Objeto(ctx, chamar(ctx, [=] { return pdf_new_dict(ctx, doc, 2); }));
    pdf_obj* recursos = p->recursos.get();
    p->xobjetos = chamar(ctx, [=] { return pdf_dict_put_dict(ctx, recursos, PDF_NAME(XObject), 4); });
    paginas_.push_back(std::move(p));
    return int(paginas_.size()) - 1;
}

void PdfFixture::desenhar_qr_vetorial(int indice, const cv::Mat& modulos, float x, float y,
                                      float modulo_pt) {
    PaginaFixture& p = pagina(indice);
    std::string ops = "q 0 g\n";
    for (int linha = 0; linha < modulos.rows; ++linha) {
        for (int coluna = 0; coluna < modulos.cols; ++coluna) {
            // Light modules are left as bare page, so the code's contrast comes from the white
            // background.
            if (modulos.at<unsigned char>(linha, coluna) >= 128) continue;
            const float px = x + coluna * modulo_pt;
            // A PDF rectangle starts at its lower edge. For row 0 at y = 10 with 3-point modules
            // on a page 100 high, this is 100 - (10 + 3) = 87, so the module covers 87 to 90.
            const float py = p.altura - (y + (linha + 1) * modulo_pt);
            ops += numero(px) + " " + numero(py) + " " + numero(modulo_pt) + " " +
                   numero(modulo_pt) + " re\n";
        }
    }
    // One fill closes the whole path, so neighboring modules are painted together instead of one
    // by one.
    ops += "f Q\n";
    p.conteudo += ops;
}

// Stores the image in the document and returns a reference the caller owns. It does not attach it
// to a page; that takes nome_xobjeto, and drawing it takes a Do operator as well.
pdf_obj* PdfFixture::nova_imagem(const ImagemFixture& f) {
    fz_context* ctx = contexto_.get();
    pdf_document* doc = doc_;
    Objeto smask;
    // The mask becomes an object of its own first, because the image dictionary has to refer to
    // it. The local reference is released on return, when the dictionary already holds one.
    if (f.smask) smask = Objeto(ctx, nova_imagem(*f.smask));
    pdf_obj* s = smask.get();
    const ImagemFixture* im = &f;
    return chamar(ctx, [=] {
        pdf_obj* dict = pdf_new_dict(ctx, doc, 10);
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
        pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Image));
        pdf_dict_put_int(ctx, dict, PDF_NAME(Width), im->largura);
        pdf_dict_put_int(ctx, dict, PDF_NAME(Height), im->altura);
        pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerComponent), im->bits_por_componente);
        if (!im->espaco_de_cor.empty())
            pdf_dict_put_name(ctx, dict, PDF_NAME(ColorSpace), im->espaco_de_cor.c_str());
        if (im->mascara_de_imagem) pdf_dict_put_bool(ctx, dict, PDF_NAME(ImageMask), 1);
        if (!im->filtro.empty()) pdf_dict_put_name(ctx, dict, PDF_NAME(Filter), im->filtro.c_str());
        // Columns has to be written: without it a reader assumes the standard fax width of 1728
        // and decodes the rows wrongly.
        if (im->ccitt_k != 0) {
            pdf_obj* parms = pdf_dict_put_dict(ctx, dict, PDF_NAME(DecodeParms), 3);
            pdf_dict_put_int(ctx, parms, PDF_NAME(K), im->ccitt_k);
            pdf_dict_put_int(ctx, parms, PDF_NAME(Columns), im->largura);
            pdf_dict_put_int(ctx, parms, PDF_NAME(Rows), im->altura);
        }
        if (!im->decode.empty()) {
            pdf_obj* arr = pdf_dict_put_array(ctx, dict, PDF_NAME(Decode), int(im->decode.size()));
            for (float v : im->decode) pdf_array_push_real(ctx, arr, v);
        }
        if (s != nullptr) pdf_dict_put(ctx, dict, PDF_NAME(SMask), s);
        fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, im->dados.data(), im->dados.size());
        // An image without a filter is passed as raw data; the others are already compressed and
        // must be stored byte for byte.
        pdf_obj* ref = pdf_add_stream(ctx, doc, buf, dict, !im->filtro.empty());
        fz_drop_buffer(ctx, buf);
        pdf_drop_obj(ctx, dict);
        return ref;
    });
}

std::string PdfFixture::nome_xobjeto(PaginaFixture& p, pdf_obj* ref) {
    fz_context* ctx = contexto_.get();
    // The counter belongs to the whole fixture, so names such as X1 and X2 never repeat, even
    // across pages, and an image can be placed twice without replacing an earlier entry.
    const std::string nome = "X" + std::to_string(++nomes_);
    const char* n = nome.c_str();
    pdf_obj* xobjetos = p.xobjetos;
    chamar(ctx, [=] { pdf_dict_puts(ctx, xobjetos, n, ref); });
    return nome;
}

int PdfFixture::adicionar_imagem(int indice, const ImagemFixture& imagem, float x, float y,
                                 float w, float h) {
    PaginaFixture& p = pagina(indice);
    Objeto ref(contexto_.get(), nova_imagem(imagem));
    p.conteudo += desenhar_em(nome_xobjeto(p, ref.get()), p.altura, x, y, w, h);
    return pdf_to_num(contexto_.get(), ref.get());
}

// The image is listed in the page's resources but no operator draws it, so a search through the
// resources meets it while a render of the page shows nothing of it.
int PdfFixture::adicionar_imagem_sem_desenhar(int indice, const ImagemFixture& imagem) {
    PaginaFixture& p = pagina(indice);
    Objeto ref(contexto_.get(), nova_imagem(imagem));
    nome_xobjeto(p, ref.get());
    return pdf_to_num(contexto_.get(), ref.get());
}

void PdfFixture::referenciar_imagem(int indice, int xref, float x, float y, float w, float h) {
    fz_context* ctx = contexto_.get();
    pdf_document* doc = doc_;
    PaginaFixture& p = pagina(indice);
    // Builds a second reference to an existing object number, generation 0. The image data is not
    // stored again, so several pages or places can share one object.
    Objeto ref(ctx, chamar(ctx, [=] { return pdf_new_indirect(ctx, doc, xref, 0); }));
    p.conteudo += desenhar_em(nome_xobjeto(p, ref.get()), p.altura, x, y, w, h);
}

int PdfFixture::adicionar_imagem_em_formulario(int indice, const ImagemFixture& imagem, float x,
                                               float y, float w, float h, int niveis) {
    fz_context* ctx = contexto_.get();
    pdf_document* doc = doc_;
    PaginaFixture& p = pagina(indice);
    Objeto img(ctx, nova_imagem(imagem));
    // Read before the reference is moved into the loop below. The method returns the number of the
    // image, not of the outer form, which goes to ultimo_formulario_.
    const int xref = pdf_to_num(ctx, img.get());
    // Innermost first: each form fills the unit square with what it holds.
    Objeto dentro = std::move(img);
    for (int nivel = 0; nivel < niveis; ++nivel) {
        Objeto recursos(ctx, chamar(ctx, [=] { return pdf_new_dict(ctx, doc, 1); }));
        pdf_obj* r = recursos.get();
        pdf_obj* d = dentro.get();
        chamar(ctx, [=] {
            pdf_obj* xo = pdf_dict_put_dict(ctx, r, PDF_NAME(XObject), 1);
            pdf_dict_puts(ctx, xo, "Dentro", d);
        });
        // The old reference can be released here because the new form's resources already hold the
        // inner object. With niveis 2, the page draws the outer form, that draws the inner form,
        // and that draws the image.
        dentro = Objeto(ctx, nova_forma(ctx, doc, r, "/Dentro Do\n"));
    }
    ultimo_formulario_ = pdf_to_num(ctx, dentro.get());
    p.conteudo += desenhar_em(nome_xobjeto(p, dentro.get()), p.altura, x, y, w, h);
    return xref;
}

// Builds the ring in two passes: a form can only be linked to the next one once both exist, and
// the last must point back to the first. tamanho must be at least 1; with 1, the form refers to
// itself.
int PdfFixture::adicionar_formularios_em_ciclo(int indice, const ImagemFixture& imagem, float x,
                                               float y, float w, float h, int tamanho) {
    fz_context* ctx = contexto_.get();
    pdf_document* doc = doc_;
    PaginaFixture& p = pagina(indice);
    Objeto img(ctx, nova_imagem(imagem));
    const int xref = pdf_to_num(ctx, img.get());
    std::vector<Objeto> formas;
    std::vector<pdf_obj*> xobjetos;
    for (int i = 0; i < tamanho; ++i) {
        Objeto recursos(ctx, chamar(ctx, [=] { return pdf_new_dict(ctx, doc, 1); }));
        pdf_obj* r = recursos.get();
        // A borrowed pointer that outlives the local resources object, since the form created next
        // keeps those resources alive. The second pass adds its entries through it.
        xobjetos.push_back(chamar(ctx, [=] { return pdf_dict_put_dict(ctx, r, PDF_NAME(XObject), 2); }));
        // Only the first form draws anything; the cycle lives in the resources alone.
        formas.emplace_back(ctx, nova_forma(ctx, doc, r, i == 0 ? "/Imagem Do\n" : ""));
    }
    pdf_obj* im = img.get();
    for (int i = 0; i < tamanho; ++i) {
        pdf_obj* xo = xobjetos[std::size_t(i)];
        // With tamanho 3 the links run 0 to 1, 1 to 2 and 2 back to 0.
        pdf_obj* proxima = formas[std::size_t((i + 1) % tamanho)].get();
        const bool primeira = i == 0;
        chamar(ctx, [=] {
            if (primeira) pdf_dict_puts(ctx, xo, "Imagem", im);
            pdf_dict_puts(ctx, xo, "Proxima", proxima);
        });
    }
    ultimo_formulario_ = pdf_to_num(ctx, formas.front().get());
    p.conteudo += desenhar_em(nome_xobjeto(p, formas.front().get()), p.altura, x, y, w, h);
    return xref;
}

// Each level above the deepest names the same inner object twice, so the routes to the image
// double per level while the objects grow by one: 4 levels give 2 * 2 * 2 = 8 routes through 4
// forms. Only one of the two names is drawn, so rendering stays a single chain.
int PdfFixture::adicionar_formularios_compartilhados(int indice, const ImagemFixture& imagem,
                                                     float x, float y, float w, float h,
                                                     int niveis) {
    fz_context* ctx = contexto_.get();
    pdf_document* doc = doc_;
    PaginaFixture& p = pagina(indice);
    Objeto img(ctx, nova_imagem(imagem));
    const int xref = pdf_to_num(ctx, img.get());
    Objeto dentro = std::move(img);
    for (int nivel = 0; nivel < niveis; ++nivel) {
        Objeto recursos(ctx, chamar(ctx, [=] { return pdf_new_dict(ctx, doc, 1); }));
        pdf_obj* r = recursos.get();
        pdf_obj* d = dentro.get();
        const bool mais_funda = nivel == 0;
        chamar(ctx, [=] {
            pdf_obj* xo = pdf_dict_put_dict(ctx, r, PDF_NAME(XObject), 2);
            pdf_dict_puts(ctx, xo, "A", d);
            if (!mais_funda) pdf_dict_puts(ctx, xo, "B", d);
        });
        dentro = Objeto(ctx, nova_forma(ctx, doc, r, "/A Do\n"));
    }
    ultimo_formulario_ = pdf_to_num(ctx, dentro.get());
    p.conteudo += desenhar_em(nome_xobjeto(p, dentro.get()), p.altura, x, y, w, h);
    return xref;
}

// The corners are in PDF coordinates, from the bottom of the page, and are not flipped as the
// drawing methods do. If a name is given twice, the later box replaces the earlier one when the
// page is inserted.
void PdfFixture::definir_caixa(int indice, float x0, float y0, float x1, float y1,
                               const std::string& nome) {
    pagina(indice).caixas.push_back({nome, fz_rect{x0, y0, x1, y1}});
}

void PdfFixture::girar(int indice, int graus) { pagina(indice).rotacao = graus; }

void PdfFixture::adicionar_conteudo(int indice, const std::string& operadores) {
    pagina(indice).conteudo += operadores;
}

// Stores an image that no page mentions. Its number can be passed to referenciar_imagem or written
// as "12 0 R" in the text of another object.
int PdfFixture::guardar_imagem(const ImagemFixture& imagem) {
    Objeto ref(contexto_.get(), nova_imagem(imagem));
    return pdf_to_num(contexto_.get(), ref.get());
}

namespace {

// An object in PDF syntax, parsed by MuPDF's own parser; references name objects of `doc`.
pdf_obj* objeto_de_texto(fz_context* ctx, pdf_document* doc, const std::string& texto) {
    // Inside an array, so that "12 0 R" alone reads as a reference and not as the number 12.
    const std::string lista = "[" + texto + "]";
    const unsigned char* dados = reinterpret_cast<const unsigned char*>(lista.data());
    const std::size_t n = lista.size();
    return chamar(ctx, [=] {
        fz_stream* stm = fz_open_memory(ctx, dados, n);
        pdf_obj* obj = nullptr;
        pdf_lexbuf lb;
        pdf_lexbuf_init(ctx, &lb, PDF_LEXBUF_SMALL);
        fz_try(ctx) {
            pdf_obj* a = pdf_parse_stm_obj(ctx, doc, stm, &lb);
            // The array owns its element, so the element gets a reference of its own before the
            // array is dropped; otherwise the caller would receive freed memory.
            obj = pdf_keep_obj(ctx, pdf_array_get(ctx, a, 0));
            pdf_drop_obj(ctx, a);
        }
        fz_always(ctx) {
            pdf_lexbuf_fin(ctx, &lb);
            fz_drop_stream(ctx, stm);
        }
        // The lexer buffer and stream are already released at this point, so the error goes on to
        // chamar with nothing left open.
        fz_catch(ctx) { fz_rethrow(ctx); }
        return obj;
    });
}

}  // namespace

// A null conteudo stores a plain object; a pointer to an empty string still makes a stream, of
// length zero. The returned number lets later texts refer to the object.
int PdfFixture::guardar_objeto(const std::string& dicionario, const std::string* conteudo) {
    fz_context* ctx = contexto_.get();
    pdf_document* doc = doc_;
    Objeto obj(ctx, objeto_de_texto(ctx, doc, dicionario));
    pdf_obj* o = obj.get();
    const unsigned char* dados = conteudo ? reinterpret_cast<const unsigned char*>(conteudo->data()) : nullptr;
    const std::size_t n = conteudo ? conteudo->size() : 0;
    const bool fluxo = conteudo != nullptr;
    Objeto ref(ctx, chamar(ctx, [=] {
                   if (!fluxo) return pdf_add_object(ctx, doc, o);
                   fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, dados, n);
                   pdf_obj* r = pdf_add_stream(ctx, doc, buf, o, 0);
                   fz_drop_buffer(ctx, buf);
                   return r;
               }));
    return pdf_to_num(ctx, ref.get());
}

int PdfFixture::guardar_objeto_comprimido(const std::string& dicionario, const std::string& conteudo) {
    const std::vector<unsigned char> comprimido = deflate(std::vector<unsigned char>(conteudo.begin(), conteudo.end()));
    fz_context* ctx = contexto_.get();
    pdf_document* doc = doc_;
    Objeto obj(ctx, objeto_de_texto(ctx, doc, dicionario));
    pdf_obj* o = obj.get();
    const unsigned char* dados = comprimido.data();
    const std::size_t n = comprimido.size();
    // Stored as already compressed: MuPDF keeps the filter and the bytes as given.
    Objeto ref(ctx, chamar(ctx, [=] {
                   pdf_dict_put(ctx, o, PDF_NAME(Filter), PDF_NAME(FlateDecode));
                   fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, dados, n);
                   pdf_obj* r = pdf_add_stream(ctx, doc, buf, o, 1);
                   fz_drop_buffer(ctx, buf);
                   return r;
               }));
    return pdf_to_num(ctx, ref.get());
}

int PdfFixture::guardar_calculadora_aninhada(int niveis) {
    // Mid grey, then each level a test and its branch: { pop 0.5 true { true { } if } if }.
    std::string programa = "{ pop 0.5 ";
    programa.reserve(std::size_t(niveis) * 12 + 16);
    for (int i = 0; i < niveis; ++i) programa += "true { ";
    for (int i = 0; i < niveis; ++i) programa += "} if ";
    programa += "}";
    return guardar_objeto_comprimido("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", programa);
}

void PdfFixture::sombrear(int indice, int funcao, float x, float y, float w, float h) {
    PaginaFixture& p = pagina(indice);
    const float base = p.altura - y - h;
    const std::string nome = "Sh" + std::to_string(++nomes_);
    definir_recurso(indice, "Shading", nome,
                    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [" + numero(x) + " 0 " + numero(x + w) +
                        " 0] /Function " + std::to_string(funcao) + " 0 R >>");
    p.conteudo += "q " + numero(x) + " " + numero(base) + " " + numero(w) + " " + numero(h) + " re W n /" + nome +
                  " sh Q\n";
}

void PdfFixture::pintar_com_padrao_que_se_pinta(int indice, float x, float y, float w, float h) {
    const std::string celula = "/Pattern cs /P1 scn 0 0 10 10 re f";
    const int num = guardar_objeto("<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                   "/XStep 10 /YStep 10 /Resources << /Pattern << >> >> >>",
                                   &celula);
    // The pattern names itself: its number is known only once it is stored.
    fz_context* ctx = contexto_.get();
    pdf_document* doc = doc_;
    chamar(ctx, [=] {
        pdf_obj* o = pdf_load_object(ctx, doc, num);
        pdf_dict_puts_drop(ctx, pdf_dict_getp(ctx, o, "Resources/Pattern"), "P1", pdf_new_indirect(ctx, doc, num, 0));
        pdf_drop_obj(ctx, o);
    });
    const std::string nome = "P" + std::to_string(++nomes_);
    definir_recurso(indice, "Pattern", nome, std::to_string(num) + " 0 R");
    const float base = pagina(indice).altura - y - h;
    adicionar_conteudo(indice, "q /Pattern cs /" + nome + " scn " + numero(x) + " " + numero(base) + " " + numero(w) +
                                   " " + numero(h) + " re f Q\n");
}

void PdfFixture::definir_recurso(int indice, const std::string& categoria, const std::string& nome,
                                 const std::string& valor) {
    fz_context* ctx = contexto_.get();
    Objeto v(ctx, objeto_de_texto(ctx, doc_, valor));
    pdf_obj* r = pagina(indice).recursos.get();
    pdf_obj* val = v.get();
    const char* c = categoria.c_str();
    const char* n = nome.c_str();
    chamar(ctx, [=] {
        // The category, such as Font or ColorSpace, is created on first use and extended
        // afterwards. Setting the same name again replaces its value.
        pdf_obj* dict = pdf_dict_gets(ctx, r, c);
        if (dict == nullptr) dict = pdf_dict_puts_dict(ctx, r, c, 2);
        pdf_dict_puts(ctx, dict, n, val);
    });
}

// Kept as text and parsed only when the page is inserted, because the annotation needs a reference
// to a page object that does not exist before then.
void PdfFixture::adicionar_anotacao(int indice, const std::string& anotacao) {
    pagina(indice).anotacoes.push_back(anotacao);
}

// Copies each pending page into the document and counts it as inserted only when its annotations
// and boxes are in too. Content, rotation, annotations and boxes must therefore be set before the
// first salvar; later changes to an inserted page's data are not read again.
void PdfFixture::inserir_paginas() {
    fz_context* ctx = contexto_.get();
    pdf_document* doc = doc_;
    // Pages go into the tree once; saving again rewrites the same document.
    for (int i = inseridas_; i < int(paginas_.size()); inseridas_ = ++i) {
        PaginaFixture& p = *paginas_[std::size_t(i)];
        const fz_rect caixa = fz_make_rect(0, 0, p.largura, p.altura);
        const int rotacao = p.rotacao;
        pdf_obj* recursos = p.recursos.get();
        const char* texto = p.conteudo.c_str();
        const std::size_t n = p.conteudo.size();
        chamar(ctx, [=] {
            fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char*)texto, n);
            pdf_obj* obj = pdf_add_page(ctx, doc, caixa, 0, recursos, buf);
            if (rotacao != 0) pdf_dict_put_int(ctx, obj, PDF_NAME(Rotate), rotacao);
            // Inserting at position i keeps the fixture's index equal to the document's page
            // index, which the lookups by k below depend on.
            pdf_insert_page(ctx, doc, i, obj);
            pdf_drop_obj(ctx, obj);
            fz_drop_buffer(ctx, buf);
        });
        for (const std::string& texto_anotacao : p.anotacoes) {
            Objeto anotacao(ctx, objeto_de_texto(ctx, doc, texto_anotacao));
            pdf_obj* a = anotacao.get();
            const int k = i;
            chamar(ctx, [=] {
                pdf_obj* pagina_obj = pdf_lookup_page_obj(ctx, doc, k);
                pdf_obj* lista = pdf_dict_get(ctx, pagina_obj, PDF_NAME(Annots));
                if (lista == nullptr) lista = pdf_dict_put_array(ctx, pagina_obj, PDF_NAME(Annots), 1);
                pdf_obj* ref = pdf_add_object(ctx, doc, a);
                // The annotation is already in the document, but a is that same object, so the
                // link back to its page still reaches the file. The _drop variants take over the
                // reference passed to them, so neither it nor ref is dropped here.
                pdf_dict_put_drop(ctx, a, PDF_NAME(P), pdf_new_indirect(ctx, doc, pdf_to_num(ctx, pagina_obj), 0));
                pdf_array_push_drop(ctx, lista, ref);
            });
        }
        for (const auto& [nome, r] : p.caixas) {
            const char* chave = nome.c_str();
            const fz_rect caixa_propria = r;
            const int k = i;
            chamar(ctx, [=] {
                pdf_obj* pagina_obj = pdf_lookup_page_obj(ctx, doc, k);
                pdf_obj* a = pdf_new_array(ctx, doc, 4);
                pdf_array_push_real(ctx, a, caixa_propria.x0);
                pdf_array_push_real(ctx, a, caixa_propria.y0);
                pdf_array_push_real(ctx, a, caixa_propria.x1);
                pdf_array_push_real(ctx, a, caixa_propria.y1);
                pdf_dict_puts_drop(ctx, pagina_obj, chave, a);
            });
        }
    }
}

void PdfFixture::estragar_pagina(int indice) {
    // Called only for its range check, so a wrong index fails here and not later during saving.
    pagina(indice);
    estragadas_.push_back(indice);
}

void PdfFixture::salvar(const std::string& caminho, const SenhasFixture& senhas) {
    fz_context* ctx = contexto_.get();
    pdf_document* doc = doc_;
    inserir_paginas();
    for (const int k : estragadas_) {
        chamar(ctx, [=] {
            pdf_obj* obj = pdf_lookup_page_obj(ctx, doc, k);
            pdf_dict_del(ctx, obj, PDF_NAME(MediaBox));
            pdf_dict_put_array(ctx, obj, PDF_NAME(Annots), 0);
            pdf_obj* laco = pdf_add_new_dict(ctx, doc, 1);
            pdf_dict_put(ctx, laco, PDF_NAME(Parent), laco);
            pdf_dict_put(ctx, obj, PDF_NAME(Parent), laco);
            pdf_drop_obj(ctx, laco);
        });
    }
    estragadas_.clear();
    pdf_write_options opcoes = pdf_default_write_options;
    if (!senhas.usuario.empty() || !senhas.dono.empty()) {
        opcoes.do_encrypt = PDF_ENCRYPT_AES_256;
        opcoes.permissions = -1;
        std::snprintf(opcoes.upwd_utf8, sizeof opcoes.upwd_utf8, "%s", senhas.usuario.c_str());
        std::snprintf(opcoes.opwd_utf8, sizeof opcoes.opwd_utf8, "%s", senhas.dono.c_str());
    }
    if (linearizar_) {
        opcoes.do_linear = 1;
        opcoes.do_garbage = 1;
    }
    const pdf_write_options* o = &opcoes;
    const char* c = caminho.c_str();
    chamar(ctx, [=] { pdf_save_document(ctx, doc, c, o); });
}

void PdfFixture::salvar_linearizado(const std::string& caminho) {
    linearizar_ = true;
    salvar(caminho);
    linearizar_ = false;
}

// ---------------------------------------------------------------- files

ArquivoTemporario::ArquivoTemporario(const std::string& nome) {
    // Drawn once per process, so test processes running at the same time get different folders.
    // Within one process the same name gives the same path, so two live objects must not share a
    // name.
    static const std::string sessao = std::to_string(std::random_device{}());
    const auto pasta = std::filesystem::temp_directory_path() / ("extrator-teste-" + sessao);
    std::filesystem::create_directories(pasta);
    // Marks the bytes as UTF-8. A path built from plain char would be read in the system's code
    // page on Windows, and names with accents or Chinese characters would come out wrong.
    const std::u8string nome_u8(reinterpret_cast<const char8_t*>(nome.data()), nome.size());
    const std::u8string caminho = (pasta / std::filesystem::path(nome_u8)).u8string();
    caminho_.assign(caminho.begin(), caminho.end());
}

ArquivoTemporario::~ArquivoTemporario() {
    std::error_code erro;
    // The overload with an error code does not throw on a file system failure, as a destructor
    // requires, and a file that was never created is no error. It also removes an empty folder put
    // at this path.
    std::filesystem::remove(caminho_, erro);
}

}  // namespace extrator::teste
