#include "pdf/apartados.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/imagens.hpp"

namespace extrator::pdf {

class Apartados::Estado {
public:
    explicit Estado(fz_context* ctx) : ctx_(ctx) {}
    Estado(const Estado&) = delete;
    Estado& operator=(const Estado&) = delete;
    ~Estado() {
        fz_context* ctx = ctx_;
        for (const Passo& p : passos_) {
            pdf_obj* o = p.padrao.get();
            pdf_obj* x = p.xstep.get();
            pdf_obj* y = p.ystep.get();
            try {
                chamar(ctx, [=] {
                    pdf_dict_put(ctx, o, PDF_NAME(XStep), x);
                    pdf_dict_put(ctx, o, PDF_NAME(YStep), y);
                });
            } catch (...) {
            }
        }
        for (const Troca& t : formularios_) {
            pdf_obj* d = t.dicionario.get();
            pdf_obj* k = t.chave.get();
            pdf_obj* original = t.original.get();
            try {
                chamar(ctx, [=] { pdf_dict_put(ctx, d, k, original); });
            } catch (...) {
            }
        }
        for (const Item& item : conteudos_) {
            pdf_obj* o = item.objeto.get();
            pdf_obj* original = item.subtipo.get();
            try {
                chamar(ctx, [=] { pdf_dict_put(ctx, o, PDF_NAME(Contents), original); });
            } catch (...) {
            }
        }
        for (const Item& item : itens_) {
            pdf_obj* o = item.objeto.get();
            pdf_obj* sub = item.subtipo.get();
            try {
                chamar(ctx, [=] { pdf_dict_put(ctx, o, PDF_NAME(Subtype), sub); });
            } catch (...) {
            }
        }
    }

    // Hides the images of the page that MuPDF cannot load, the forms past the depth limit
    // and the broken inline images. Whatever was hidden before a failure here is shown again
    // all the same.
    void apartar_o_que_quebra(pdf_page* pagina) {
        fz_context* ctx = ctx_;
        pdf_obj* recursos = chamar(ctx, [=] {
            return pdf_dict_get_inheritable(ctx, pagina->obj, PDF_NAME(Resources));
        });
        std::vector<pdf_obj*> imagens, profundos;
        std::vector<Chamada> chamadas;
        if (recursos != nullptr) examinar(recursos, imagens, profundos, chamadas);
        for (pdf_obj* f : profundos) apartar(f);
        pdf_document* doc = pagina->doc;
        std::unordered_set<int> provadas;
        auto provar = [&](pdf_obj* im) {
            try {
                chamar(ctx, [=] { fz_drop_image(ctx, pdf_load_image(ctx, doc, im)); });
            } catch (const ErroMuPDF& e) {
                if (e.codigo() == FZ_ERROR_MEMORY) throw;
                apartar(im);
            }
        };
        for (pdf_obj* im : imagens) {
            provadas.insert(chamar(ctx, [=] { return pdf_to_num(ctx, im); }));
            provar(im);
        }
        // What patterns, soft masks, Type 3 glyphs and annotations draw.
        const ImagensDaPagina alcancadas = imagens_da_pagina_pdf(ctx, pagina);
        for (const int xref : alcancadas.xrefs) {
            if (!provadas.insert(xref).second) continue;
            const Objeto ref(ctx, chamar(ctx, [=] { return pdf_new_indirect(ctx, doc, xref, 0); }));
            provar(ref.get());
        }
        apartar_imagens_em_linha(pagina, recursos);
        chamadas_de_conteudo(pagina, alcancadas.recursos, chamadas);
        std::unordered_map<int, Objeto> copias;
        for (const Chamada& c : chamadas) apartar_imagens_em_linha_de(doc, c, recursos, copias);
    }

    std::size_t tamanho() const {
        return itens_.size() + conteudos_.size() + passos_.size() + formularios_.size();
    }

    // Widens the steps of the tiling patterns that would repeat past MAXIMO_CELULAS_PADRAO
    // cells over the page; returns how many.
    int alargar_padroes_densos(pdf_page* pagina) {
        int n = 0;
        for (const Denso& d : padroes_densos_de(ctx_, pagina)) {
            alargar(d);
            ++n;
        }
        return n;
    }

    struct Denso {
        pdf_obj* padrao;
        float xstep;
        float ystep;
    };

    // The tiling patterns too dense for the page, each with the steps it gets.
    static std::vector<Denso> padroes_densos_de(fz_context* ctx, pdf_page* pagina) {
        std::vector<Denso> saida;
        const fz_rect caixa = chamar(ctx, [=] { return pdf_bound_page(ctx, pagina); });
        const double area = double(caixa.x1 - caixa.x0) * double(caixa.y1 - caixa.y0);
        if (!(area > 0)) return saida;
        std::unordered_set<int> vistos;
        for (pdf_obj* recursos : imagens_da_pagina_pdf(ctx, pagina).recursos) {
            pdf_obj* padroes = chamar(ctx, [=] { return pdf_dict_get(ctx, recursos, PDF_NAME(Pattern)); });
            const int n = chamar(ctx, [=] { return pdf_dict_len(ctx, padroes); });
            for (int i = 0; i < n; ++i) {
                struct Passos {
                    pdf_obj* padrao;
                    int num;
                    int ladrilho;
                    float xstep, ystep;
                    fz_matrix matriz;
                };
                const Passos p = chamar(ctx, [=] {
                    pdf_obj* o = pdf_dict_get_val(ctx, padroes, i);
                    return Passos{o, pdf_to_num(ctx, o), pdf_dict_get_int(ctx, o, PDF_NAME(PatternType)) == 1,
                                  pdf_dict_get_real(ctx, o, PDF_NAME(XStep)), pdf_dict_get_real(ctx, o, PDF_NAME(YStep)),
                                  pdf_dict_get_matrix(ctx, o, PDF_NAME(Matrix))};
                });
                if (!p.ladrilho || (p.num > 0 && !vistos.insert(p.num).second)) continue;
                // The page's area in the pattern's space, over the area of one cell.
                const double escala = std::fabs(double(p.matriz.a) * p.matriz.d - double(p.matriz.b) * p.matriz.c);
                if (!(escala > 0) || !std::isfinite(escala)) continue;
                const double celula = std::fabs(double(p.xstep) * p.ystep);
                if (celula * MAXIMO_CELULAS_PADRAO >= area / escala) continue;
                // Each step at least the side of a square cell that fits the limit.
                const double lado = std::sqrt(area / escala / MAXIMO_CELULAS_PADRAO);
                auto alargado = [lado](float passo) {
                    return std::fabs(passo) >= lado ? passo : float(passo < 0 ? -lado : lado);
                };
                saida.push_back({p.padrao, alargado(p.xstep), alargado(p.ystep)});
            }
        }
        return saida;
    }

private:
    // Walks the forms as MuPDF's drawing can: a form on the current path is not entered
    // again, and one reached deeper than before is looked at again, so that each form's
    // deepest place is known (up to the limit) in a bounded number of steps.
    // Where a content stream other than the page's is named: a form in an XObject
    // dictionary, a tiling pattern in a Pattern dictionary, a soft mask's group, an
    // annotation's appearance. What is drawn under that name, and the resources its content
    // draws with.
    struct Chamada {
        pdf_obj* dono;
        pdf_obj* chave;
        pdf_obj* fluxo;
        pdf_obj* recursos;  // null: those of the content that calls it
    };

    // The places, after those already in `saida`, where the resources dictionaries the page
    // reaches and its annotations name content streams, each place once.
    void chamadas_de_conteudo(pdf_page* pagina, const std::vector<pdf_obj*>& recursos, std::vector<Chamada>& saida) {
        fz_context* ctx = ctx_;
        std::set<std::pair<pdf_obj*, pdf_obj*>> vistas;
        for (const Chamada& c : saida) vistas.insert({c.dono, c.chave});
        // Only content streams: the forms among the XObjects (not the images), the tiling
        // patterns, a soft mask's /G (not its transfer function), every appearance.
        enum class So { fluxo, formulario, grupo };
        auto anotar = [&](pdf_obj* dono, int i, So so) {
            const Chamada c = chamar(ctx, [=] {
                const Chamada nada{nullptr, nullptr, nullptr, nullptr};
                pdf_obj* chave = pdf_dict_get_key(ctx, dono, i);
                pdf_obj* val = pdf_dict_get_val(ctx, dono, i);
                if (!pdf_is_stream(ctx, val)) return nada;
                if (so == So::formulario && !pdf_name_eq(ctx, pdf_dict_get(ctx, val, PDF_NAME(Subtype)), PDF_NAME(Form)))
                    return nada;
                if (so == So::grupo && !pdf_name_eq(ctx, chave, PDF_NAME(G))) return nada;
                return Chamada{dono, chave, val, pdf_dict_get(ctx, val, PDF_NAME(Resources))};
            });
            if (c.fluxo != nullptr && vistas.insert({c.dono, c.chave}).second) saida.push_back(c);
        };
        auto tamanho = [&](pdf_obj* d) { return chamar(ctx, [=] { return pdf_dict_len(ctx, d); }); };
        for (pdf_obj* r : recursos) {
            pdf_obj* xobjetos = chamar(ctx, [=] { return pdf_dict_get(ctx, r, PDF_NAME(XObject)); });
            for (int i = 0, n = tamanho(xobjetos); i < n; ++i) anotar(xobjetos, i, So::formulario);
            pdf_obj* padroes = chamar(ctx, [=] { return pdf_dict_get(ctx, r, PDF_NAME(Pattern)); });
            for (int i = 0, n = tamanho(padroes); i < n; ++i) anotar(padroes, i, So::fluxo);
            pdf_obj* estados = chamar(ctx, [=] { return pdf_dict_get(ctx, r, PDF_NAME(ExtGState)); });
            for (int i = 0, n = tamanho(estados); i < n; ++i) {
                pdf_obj* mascara = chamar(ctx, [=] {
                    pdf_obj* m = pdf_dict_get(ctx, pdf_dict_get_val(ctx, estados, i), PDF_NAME(SMask));
                    return pdf_is_dict(ctx, m) ? m : nullptr;
                });
                for (int k = 0, n2 = tamanho(mascara); k < n2; ++k) anotar(mascara, k, So::grupo);
            }
        }
        pdf_obj* anotacoes = chamar(ctx, [=] { return pdf_dict_get(ctx, pagina->obj, PDF_NAME(Annots)); });
        const int total = chamar(ctx, [=] { return pdf_array_len(ctx, anotacoes); });
        for (int i = 0; i < total; ++i) {
            pdf_obj* aparencias = chamar(ctx, [=] {
                return pdf_dict_get(ctx, pdf_array_get(ctx, anotacoes, i), PDF_NAME(AP));
            });
            for (int k = 0, n = tamanho(aparencias); k < n; ++k) {
                anotar(aparencias, k, So::fluxo);
                // An appearance given by state: a dictionary of streams.
                pdf_obj* por_estado = chamar(ctx, [=] {
                    pdf_obj* v = pdf_dict_get_val(ctx, aparencias, k);
                    return pdf_is_dict(ctx, v) && !pdf_is_stream(ctx, v) ? v : nullptr;
                });
                for (int e = 0, n2 = tamanho(por_estado); e < n2; ++e) anotar(por_estado, e, So::fluxo);
            }
        }
    }

    void examinar(pdf_obj* recursos, std::vector<pdf_obj*>& imagens,
                  std::vector<pdf_obj*>& profundos, std::vector<Chamada>& formularios) {
        fz_context* ctx = ctx_;
        struct Quadro {
            pdf_obj* xobjetos;
            int tamanho;
            int proximo;
            int num;  // the form whose resources these are; 0 for the page
        };
        std::unordered_map<int, int> mais_fundo;
        std::unordered_set<int> vistas, apartadas;
        std::set<std::pair<pdf_obj*, int>> chamadas;
        std::vector<Quadro> pilha;
        auto entrar = [&](pdf_obj* xo, int num) {
            pilha.push_back({xo, chamar(ctx, [=] { return pdf_dict_len(ctx, xo); }), 0, num});
        };
        auto xobjetos = [&](pdf_obj* r) {
            return chamar(ctx, [=] { return pdf_dict_get(ctx, r, PDF_NAME(XObject)); });
        };
        entrar(xobjetos(recursos), 0);
        while (!pilha.empty()) {
            Quadro& q = pilha.back();
            if (q.proximo >= q.tamanho) {
                pilha.pop_back();
                continue;
            }
            pdf_obj* xo = q.xobjetos;
            const int i = q.proximo++;
            struct Entrada {
                pdf_obj* val;
                int num;
                int imagem;
                int formulario;
                pdf_obj* recursos;
            };
            const Entrada e = chamar(ctx, [=] {
                Entrada r{pdf_dict_get_val(ctx, xo, i), 0, 0, 0, nullptr};
                pdf_obj* sub = pdf_dict_get(ctx, r.val, PDF_NAME(Subtype));
                r.num = pdf_to_num(ctx, r.val);
                r.imagem = pdf_name_eq(ctx, sub, PDF_NAME(Image));
                r.formulario = pdf_name_eq(ctx, sub, PDF_NAME(Form));
                if (r.formulario) r.recursos = pdf_dict_get(ctx, r.val, PDF_NAME(Resources));
                return r;
            });
            if (e.num <= 0) continue;
            if (e.imagem) {
                if (vistas.insert(e.num).second) imagens.push_back(e.val);
                continue;
            }
            if (!e.formulario) continue;
            const int profundidade = int(pilha.size());
            if (profundidade <= PROFUNDIDADE_MAXIMA_FORMULARIOS && chamadas.insert({xo, i}).second)
                formularios.push_back({xo, chamar(ctx, [=] { return pdf_dict_get_key(ctx, xo, i); }), e.val, e.recursos});
            if (std::any_of(pilha.begin(), pilha.end(), [&](const Quadro& o) { return o.num == e.num; }))
                continue;
            if (profundidade > PROFUNDIDADE_MAXIMA_FORMULARIOS) {
                if (apartadas.insert(e.num).second) profundos.push_back(e.val);
                continue;
            }
            int& anterior = mais_fundo[e.num];
            if (anterior >= profundidade) continue;
            anterior = profundidade;
            // A form without resources draws with those of the content that calls it.
            entrar(e.recursos != nullptr ? xobjetos(e.recursos) : xo, e.num);
        }
    }

    void apartar(pdf_obj* objeto) {
        fz_context* ctx = ctx_;
        Objeto dono(ctx, pdf_keep_obj(ctx, objeto));
        Objeto subtipo(ctx, chamar(ctx, [=] {
                           return pdf_keep_obj(ctx, pdf_dict_get(ctx, objeto, PDF_NAME(Subtype)));
                       }));
        chamar(ctx, [=] {
            pdf_obj* nome = pdf_new_name(ctx, "ExtratorApartado");
            pdf_dict_put_drop(ctx, objeto, PDF_NAME(Subtype), nome);
        });
        itens_.push_back({std::move(dono), std::move(subtipo)});
    }

    // The page's content with every inline image MuPDF cannot load blanked out (the same
    // length, spaces in place of BI ... EI), put in place of the page's /Contents.
    void apartar_imagens_em_linha(pdf_page* pagina, pdf_obj* recursos) {
        fz_context* ctx = ctx_;
        pdf_document* doc = pagina->doc;
        pdf_obj* obj = pagina->obj;
        pdf_obj* conteudo = chamar(ctx, [=] { return pdf_dict_get(ctx, obj, PDF_NAME(Contents)); });
        if (conteudo == nullptr) return;
        // The bytes MuPDF's interpreter reads: the streams of an array joined as it joins them.
        const Buffer bytes = ler_conteudo(ctx, [=] { return pdf_open_contents_stream(ctx, doc, conteudo); });
        const Buffer novo = sem_imagens_quebradas(doc, bytes.get(), recursos);
        if (!novo) return;
        fz_buffer* b = novo.get();
        Objeto fluxo_novo(ctx, chamar(ctx, [=] { return pdf_add_stream(ctx, doc, b, nullptr, 0); }));
        Objeto pagina_obj(ctx, pdf_keep_obj(ctx, obj));
        Objeto original(ctx, pdf_keep_obj(ctx, conteudo));
        pdf_obj* novo_ref = fluxo_novo.get();
        chamar(ctx, [=] { pdf_dict_put(ctx, obj, PDF_NAME(Contents), novo_ref); });
        conteudos_.push_back({std::move(pagina_obj), std::move(original)});
    }

    // The same for a form's content, a pattern's cell, a soft mask's group or an annotation's
    // appearance: a copy of the stream with its broken inline images blanked out is drawn
    // under the name that calls it. MuPDF ends the whole page's drawing on one of them
    // wherever it stands, the codes drawn before it included. `copias` holds each stream's
    // copy (or none, when nothing in it is broken), made once for all the names it has.
    void apartar_imagens_em_linha_de(pdf_document* doc, const Chamada& c, pdf_obj* recursos_da_pagina,
                                     std::unordered_map<int, Objeto>& copias) {
        fz_context* ctx = ctx_;
        pdf_obj* fluxo = c.fluxo;
        const int num = chamar(ctx, [=] { return pdf_to_num(ctx, fluxo); });
        auto achada = copias.find(num);
        if (achada == copias.end()) {
            const Buffer bytes = ler_conteudo(ctx, [=] { return pdf_open_stream(ctx, fluxo); });
            const Buffer novo = sem_imagens_quebradas(doc, bytes.get(), c.recursos ? c.recursos : recursos_da_pagina);
            Objeto copia;
            if (novo) {
                fz_buffer* b = novo.get();
                const Objeto dicionario(ctx, chamar(ctx, [=] {
                                            pdf_obj* d = pdf_copy_dict(ctx, fluxo);
                                            pdf_dict_del(ctx, d, PDF_NAME(Filter));
                                            pdf_dict_del(ctx, d, PDF_NAME(DecodeParms));
                                            pdf_dict_del(ctx, d, PDF_NAME(Length));
                                            return d;
                                        }));
                pdf_obj* d = dicionario.get();
                copia = Objeto(ctx, chamar(ctx, [=] { return pdf_add_stream(ctx, doc, b, d, 0); }));
            }
            achada = copias.emplace(num, std::move(copia)).first;
        }
        if (!achada->second) return;
        pdf_obj* dono = c.dono;
        pdf_obj* chave = c.chave;
        Troca troca{Objeto(ctx, pdf_keep_obj(ctx, dono)), Objeto(ctx, pdf_keep_obj(ctx, chave)),
                    Objeto(ctx, chamar(ctx, [=] { return pdf_keep_obj(ctx, pdf_dict_get(ctx, dono, chave)); }))};
        pdf_obj* nova = achada->second.get();
        formularios_.push_back(std::move(troca));
        chamar(ctx, [=] { pdf_dict_put(ctx, dono, chave, nova); });
    }

    // The whole of a content stream, decoded. Content MuPDF cannot read gives nothing.
    template <class Abrir>
    static Buffer ler_conteudo(fz_context* ctx, Abrir abrir) {
        try {
            const Fluxo leitura(ctx, chamar(ctx, abrir));
            fz_stream* l = leitura.get();
            return Buffer(ctx, chamar(ctx, [=] { return fz_read_all(ctx, l, 0); }));
        } catch (const ErroMuPDF& e) {
            if (e.codigo() == FZ_ERROR_MEMORY) throw;
            return Buffer();
        }
    }

    // A copy of `lidos` with every inline image MuPDF cannot load blanked out (the same
    // length, spaces in place of BI ... EI); nothing when none is broken.
    Buffer sem_imagens_quebradas(pdf_document* doc, fz_buffer* lidos, pdf_obj* recursos) {
        fz_context* ctx = ctx_;
        if (lidos == nullptr) return Buffer();
        unsigned char* dados = nullptr;
        const std::size_t n = fz_buffer_storage(ctx, lidos, &dados);

        std::vector<std::pair<std::size_t, std::size_t>> quebradas;
        const Fluxo fluxo(ctx, chamar(ctx, [=] { return fz_open_buffer(ctx, lidos); }));
        fz_stream* f = fluxo.get();
        const Lexico lexico(ctx);
        pdf_lexbuf* lb = lexico.get();
        try {
            for (;;) {
                const std::size_t antes = std::size_t(chamar(ctx, [=] { return fz_tell(ctx, f); }));
                const pdf_token tok = chamar(ctx, [=] { return pdf_lex(ctx, f, lb); });
                if (tok == PDF_TOK_EOF) break;
                if (tok != PDF_TOK_KEYWORD || std::strcmp(lb->scratch, "BI") != 0) continue;
                // As MuPDF reads one: the dictionary up to ID, one white-space byte, the image.
                const Objeto dicionario(ctx, chamar(ctx, [=] { return pdf_parse_dict(ctx, doc, f, lb); }));
                pdf_obj* d = dicionario.get();
                const std::size_t amostras = std::size_t(chamar(ctx, [=] {
                    if (fz_read_byte(ctx, f) == '\r' && fz_peek_byte(ctx, f) == '\n') fz_read_byte(ctx, f);
                    return fz_tell(ctx, f);
                }));
                bool quebrada = false;
                try {
                    chamar(ctx, [=] { fz_drop_image(ctx, pdf_load_inline_image(ctx, doc, recursos, d, f)); });
                } catch (const ErroMuPDF& e) {
                    if (e.codigo() == FZ_ERROR_MEMORY) throw;
                    quebrada = true;
                }
                const std::size_t depois = quebrada ? amostras : std::size_t(chamar(ctx, [=] { return fz_tell(ctx, f); }));
                const std::size_t fim = fim_da_imagem_em_linha(dados, n, std::min(depois, n));
                if (quebrada) quebradas.emplace_back(antes, fim);
                const std::int64_t destino = std::int64_t(fim);
                chamar(ctx, [=] { fz_seek(ctx, f, destino, SEEK_SET); });
            }
        } catch (const ErroMuPDF& e) {
            // Content MuPDF's lexer cannot follow further: what was found so far stands.
            if (e.codigo() == FZ_ERROR_MEMORY) throw;
        }
        if (quebradas.empty()) return Buffer();

        std::vector<unsigned char> copia(dados, dados + n);
        for (const auto& [de, ate] : quebradas) std::fill(copia.begin() + de, copia.begin() + ate, ' ');
        const unsigned char* c = copia.data();
        const std::size_t tamanho = copia.size();
        return Buffer(ctx, chamar(ctx, [=] { return fz_new_buffer_from_copied_data(ctx, c, tamanho); }));
    }

    // Where the inline image whose samples begin at `de` ends, found as MuPDF finds it: just
    // past the first "EI" followed by white space, a delimiter or the end.
    static std::size_t fim_da_imagem_em_linha(const unsigned char* p, std::size_t n, std::size_t de) {
        for (std::size_t i = de; i + 1 < n; ++i) {
            if (p[i] != 'E' || p[i + 1] != 'I') continue;
            if (i + 2 == n || p[i + 2] <= 32 || p[i + 2] == '<' || p[i + 2] == '/') return i + 2;
        }
        return n;
    }

    void alargar(const Denso& d) {
        fz_context* ctx = ctx_;
        pdf_obj* o = d.padrao;
        Passo passo{Objeto(ctx, pdf_keep_obj(ctx, o)), {}, {}};
        passo.xstep = Objeto(ctx, chamar(ctx, [=] { return pdf_keep_obj(ctx, pdf_dict_get(ctx, o, PDF_NAME(XStep))); }));
        passo.ystep = Objeto(ctx, chamar(ctx, [=] { return pdf_keep_obj(ctx, pdf_dict_get(ctx, o, PDF_NAME(YStep))); }));
        const float x = d.xstep, y = d.ystep;
        passos_.push_back(std::move(passo));
        chamar(ctx, [=] {
            pdf_dict_put_real(ctx, o, PDF_NAME(XStep), x);
            pdf_dict_put_real(ctx, o, PDF_NAME(YStep), y);
        });
    }

    struct Item {
        Objeto objeto;
        Objeto subtipo;  // for a page's content: its original /Contents
    };
    struct Passo {
        Objeto padrao;
        Objeto xstep;
        Objeto ystep;
    };
    fz_context* ctx_;
    std::vector<Item> itens_;
    std::vector<Item> conteudos_;
    // A name given the copy of its stream without broken inline images, and what it named.
    struct Troca {
        Objeto dicionario;
        Objeto chave;
        Objeto original;
    };
    std::vector<Troca> formularios_;
    std::vector<Passo> passos_;
};

Apartados::Apartados(fz_context* ctx) : estado_(std::make_unique<Estado>(ctx)) {}
Apartados::~Apartados() = default;
void Apartados::apartar_o_que_quebra(pdf_page* pagina) { estado_->apartar_o_que_quebra(pagina); }
std::size_t Apartados::tamanho() const { return estado_->tamanho(); }
int Apartados::alargar_padroes_densos(pdf_page* pagina) { return estado_->alargar_padroes_densos(pagina); }
int Apartados::contar_padroes_densos(fz_context* ctx, pdf_page* pagina) {
    return int(Estado::padroes_densos_de(ctx, pagina).size());
}

// Resources MuPDF cannot read are no pattern it will draw: the page is then drawn as it is.
void alargar_se_possivel(Apartados& apartados, pdf_page* pagina) {
    try {
        apartados.alargar_padroes_densos(pagina);
    } catch (const ErroMuPDF& e) {
        if (e.codigo() == FZ_ERROR_MEMORY) throw;
    }
}

}  // namespace extrator::pdf
