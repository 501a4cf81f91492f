// cv::kmeans gives the very answer of the textbook loop it is written as: k-means++ seeding
// from the thread's generator, then every sample measured against every centre. The detector
// clusters its finder-pattern candidates and contour points with it (as many centres and
// attempts as there are candidates); our OpenCV finds each sample's nearest centre among the
// centres sorted by one coordinate, or for two coordinates in a grid of the centres, skips the
// distances that a coordinate alone rules out,
// keeps the label of a sample that its centre's moves cannot have changed, and seeds pixel
// positions with exact sums over a grid of cells. This holds labels, centres and compactness,
// bit for bit, to the loop below, written out with public calls, on points with ties, clusters,
// few distinct coordinates, contour pixels and whole numbers at and past the limit of the exact
// sums, for few and many centres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/hal/hal.hpp>

namespace {

struct Agrupamento {
    std::vector<int> rotulos;
    cv::Mat centros;
    double compacidade = 0;
};

// k-means++ seeding as OpenCV 4.10 does it: the first centre at random, then each next one the
// best of three draws weighted by the squared distance to the nearest centre so far.
cv::Mat semear(const cv::Mat& dados, int k, cv::RNG& rng) {
    const int n = dados.rows, dims = dados.cols;
    std::vector<int> centros(k);
    std::vector<float> dist(n), tdist(n), tdist2(n);
    centros[0] = static_cast<unsigned>(rng) % n;
    double soma0 = 0;
    for (int i = 0; i < n; ++i) {
        dist[i] = cv::hal::normL2Sqr_(dados.ptr<float>(i), dados.ptr<float>(centros[0]), dims);
        soma0 += dist[i];
    }
    for (int c = 1; c < k; ++c) {
        double melhor_soma = DBL_MAX;
        int melhor = -1;
        for (int tentativa = 0; tentativa < 3; ++tentativa) {
            double p = static_cast<double>(rng) * soma0;
            int ci = 0;
            for (; ci < n - 1; ++ci) {
                p -= dist[ci];
                if (p <= 0) break;
            }
            double s = 0;
            for (int i = 0; i < n; ++i) {
                tdist2[i] = std::min(cv::hal::normL2Sqr_(dados.ptr<float>(i), dados.ptr<float>(ci), dims), dist[i]);
                s += tdist2[i];
            }
            if (s < melhor_soma) {
                melhor_soma = s;
                melhor = ci;
                std::swap(tdist, tdist2);
            }
        }
        centros[c] = melhor;
        soma0 = melhor_soma;
        std::swap(dist, tdist);
    }
    cv::Mat saida(k, dims, CV_32F);
    for (int c = 0; c < k; ++c)
        std::memcpy(saida.ptr<float>(c), dados.ptr<float>(centros[c]), dims * sizeof(float));
    return saida;
}

// cv::kmeans(dados, k, ..., TermCriteria(EPS + COUNT, iteracoes, eps), tentativas,
// KMEANS_PP_CENTERS, ...) as OpenCV 4.10 writes it, one sample and one centre at a time.
Agrupamento kmeans_de_referencia(const cv::Mat& dados, int k, int iteracoes, double eps, int tentativas) {
    const int n = dados.rows, dims = dados.cols;
    eps *= eps;
    iteracoes = std::min(std::max(iteracoes, 2), 100);
    if (k == 1) {
        tentativas = 1;
        iteracoes = 2;
    }
    cv::RNG& rng = cv::theRNG();
    std::vector<int> rotulos(n, 0), contagem(k);
    std::vector<double> dists(n);
    cv::Mat centros(k, dims, CV_32F), antigos(k, dims, CV_32F), temp(1, dims, CV_32F);
    Agrupamento melhor;
    melhor.compacidade = DBL_MAX;
    for (int a = 0; a < tentativas; ++a) {
        double compacidade = 0;
        for (int iter = 0;;) {
            double deslocamento = iter == 0 ? DBL_MAX : 0.0;
            std::swap(centros, antigos);
            if (iter == 0) {
                centros = semear(dados, k, rng);
            } else {
                centros = cv::Scalar(0);
                std::fill(contagem.begin(), contagem.end(), 0);
                for (int i = 0; i < n; ++i) {
                    float* c = centros.ptr<float>(rotulos[i]);
                    for (int j = 0; j < dims; ++j) c[j] += dados.ptr<float>(i)[j];
                    ++contagem[rotulos[i]];
                }
                for (int c = 0; c < k; ++c) {
                    if (contagem[c] != 0) continue;
                    // An empty cluster takes the sample of the largest one farthest from its mean.
                    int maior = 0;
                    for (int c1 = 1; c1 < k; ++c1)
                        if (contagem[maior] < contagem[c1]) maior = c1;
                    float* base = centros.ptr<float>(maior);
                    float* media = temp.ptr<float>();
                    const float escala = 1.f / contagem[maior];
                    for (int j = 0; j < dims; ++j) media[j] = base[j] * escala;
                    double max_dist = 0;
                    int longe = -1;
                    for (int i = 0; i < n; ++i) {
                        if (rotulos[i] != maior) continue;
                        const double d = cv::hal::normL2Sqr_(dados.ptr<float>(i), media, dims);
                        if (max_dist <= d) {
                            max_dist = d;
                            longe = i;
                        }
                    }
                    --contagem[maior];
                    ++contagem[c];
                    rotulos[longe] = c;
                    float* atual = centros.ptr<float>(c);
                    for (int j = 0; j < dims; ++j) {
                        base[j] -= dados.ptr<float>(longe)[j];
                        atual[j] += dados.ptr<float>(longe)[j];
                    }
                }
                for (int c = 0; c < k; ++c) {
                    float* centro = centros.ptr<float>(c);
                    const float escala = 1.f / contagem[c];
                    for (int j = 0; j < dims; ++j) centro[j] *= escala;
                    if (iter > 0) {
                        double d = 0;
                        for (int j = 0; j < dims; ++j) {
                            const double t = centro[j] - antigos.ptr<float>(c)[j];
                            d += t * t;
                        }
                        deslocamento = std::max(deslocamento, d);
                    }
                }
            }
            const bool ultima = ++iter == std::max(iteracoes, 2) || deslocamento <= eps;
            if (ultima) {
                for (int i = 0; i < n; ++i)
                    dists[i] = cv::hal::normL2Sqr_(dados.ptr<float>(i), centros.ptr<float>(rotulos[i]), dims);
                compacidade = cv::sum(cv::Mat(cv::Size(n, 1), CV_64F, dists.data()))[0];
                break;
            }
            for (int i = 0; i < n; ++i) {
                int melhor_c = 0;
                double min_dist = DBL_MAX;
                for (int c = 0; c < k; ++c) {
                    const double d = cv::hal::normL2Sqr_(dados.ptr<float>(i), centros.ptr<float>(c), dims);
                    if (min_dist > d) {
                        min_dist = d;
                        melhor_c = c;
                    }
                }
                dists[i] = min_dist;
                rotulos[i] = melhor_c;
            }
        }
        if (compacidade < melhor.compacidade) {
            melhor.compacidade = compacidade;
            melhor.centros = centros.clone();
            melhor.rotulos = rotulos;
        }
    }
    return melhor;
}

enum class Nuvem { grade_inteira, uniforme, aglomerados, poucas_colunas, contornos, pixels_no_limite, alem_do_limite };

std::vector<cv::Point2f> pontos(Nuvem nuvem, int n, std::uint64_t semente) {
    cv::RNG rng(semente);
    std::vector<cv::Point2f> p(n);
    for (cv::Point2f& q : p) {
        switch (nuvem) {
        case Nuvem::grade_inteira:  // pixel positions: many equal distances
            q = {float(rng.uniform(0, 40)), float(rng.uniform(0, 40))};
            break;
        case Nuvem::uniforme:
            q = {rng.uniform(0.f, 2000.f), rng.uniform(0.f, 3000.f)};
            break;
        case Nuvem::aglomerados: {  // finder candidates: a few pixels around scattered centres
            const int c = rng.uniform(0, 60);
            q = {c * 37.f + float(rng.gaussian(3)), (c % 7) * 400.f + float(rng.gaussian(3))};
            break;
        }
        case Nuvem::poucas_colunas:  // many samples sharing the first coordinate
            q = {float(rng.uniform(0, 4)) * 0.1f, float(rng.uniform(0, 3000))};
            break;
        case Nuvem::contornos: {  // the pixels of the outlines of dark spots scattered over a page
            const int c = rng.uniform(0, 120);
            const double raio = 4 + (c % 9) * 3, angulo = rng.uniform(0., 2 * CV_PI);
            q = {float(cvRound((c * 7919) % 3000 + raio * std::cos(angulo))),
                 float(cvRound((c * 104729) % 4000 + raio * std::sin(angulo)))};
            break;
        }
        case Nuvem::pixels_no_limite:  // whole numbers up to the largest of the exact sums
            q = {float(rng.uniform(-16384, 16385)), float(rng.uniform(-16384, 16385))};
            break;
        case Nuvem::alem_do_limite:  // whole numbers past it: the sums may round
            q = {float(rng.uniform(0, 40000)) * 7.f, float(rng.uniform(0, 40000)) * 7.f};
            break;
        }
    }
    return p;
}

struct Caso {
    Nuvem nuvem;
    int n, k, tentativas;
};

class KMeans : public ::testing::TestWithParam<Caso> {};

TEST_P(KMeans, DaOMesmoQueOLacoDeReferencia) {
    const Caso caso = GetParam();
    const std::vector<cv::Point2f> p = pontos(caso.nuvem, caso.n, 7 + caso.k);
    const cv::Mat dados = cv::Mat(p).reshape(1, caso.n);

    cv::theRNG() = cv::RNG();
    const Agrupamento esperado = kmeans_de_referencia(dados, caso.k, 10, 0.1, caso.tentativas);

    cv::theRNG() = cv::RNG();
    cv::Mat rotulos, centros;
    const double compacidade =
        cv::kmeans(p, caso.k, rotulos, cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 10, 0.1),
                   caso.tentativas, cv::KMEANS_PP_CENTERS, centros);

    EXPECT_EQ(compacidade, esperado.compacidade);
    ASSERT_EQ(rotulos.total(), esperado.rotulos.size());
    EXPECT_TRUE(std::equal(esperado.rotulos.begin(), esperado.rotulos.end(), rotulos.ptr<int>()));
    ASSERT_EQ(centros.size(), esperado.centros.size());
    EXPECT_EQ(std::memcmp(centros.data, esperado.centros.data, centros.total() * centros.elemSize()), 0);
}

// Samples of three coordinates: the centres are then visited in order of the first one, as
// the grid of centres serves only two.
TEST(KMeans, TresCoordenadasDaOMesmoQueOLacoDeReferencia) {
    cv::RNG rng(11);
    cv::Mat dados(1500, 3, CV_32F);
    for (int i = 0; i < dados.rows; ++i) {
        const int c = rng.uniform(0, 40);
        for (int j = 0; j < 3; ++j) dados.at<float>(i, j) = float((c * (7 + 13 * j)) % 500 + rng.gaussian(4));
    }
    cv::theRNG() = cv::RNG();
    const Agrupamento esperado = kmeans_de_referencia(dados, 30, 10, 0.1, 3);
    cv::theRNG() = cv::RNG();
    cv::Mat rotulos, centros;
    const double compacidade =
        cv::kmeans(dados, 30, rotulos, cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 10, 0.1), 3,
                   cv::KMEANS_PP_CENTERS, centros);
    EXPECT_EQ(compacidade, esperado.compacidade);
    ASSERT_EQ(rotulos.total(), esperado.rotulos.size());
    EXPECT_TRUE(std::equal(esperado.rotulos.begin(), esperado.rotulos.end(), rotulos.ptr<int>()));
    EXPECT_EQ(std::memcmp(centros.data, esperado.centros.data, centros.total() * centros.elemSize()), 0);
}

std::string nome_do_caso(const ::testing::TestParamInfo<Caso>& info) {
    static const char* const nomes[] = {"GradeInteira", "Uniforme",  "Aglomerados",  "PoucasColunas",
                                        "Contornos",    "NoLimite",  "AlemDoLimite"};
    return std::string(nomes[static_cast<int>(info.param.nuvem)]) + "_" + std::to_string(info.param.k) + "Centros";
}

INSTANTIATE_TEST_SUITE_P(Casos, KMeans,
                         ::testing::Values(Caso{Nuvem::grade_inteira, 600, 3, 3}, Caso{Nuvem::grade_inteira, 900, 40, 4},
                                           Caso{Nuvem::uniforme, 1200, 15, 2}, Caso{Nuvem::uniforme, 1500, 87, 3},
                                           Caso{Nuvem::aglomerados, 1800, 60, 5}, Caso{Nuvem::aglomerados, 400, 133, 2},
                                           Caso{Nuvem::poucas_colunas, 800, 16, 3},
                                           Caso{Nuvem::poucas_colunas, 1000, 50, 2},
                                           Caso{Nuvem::grade_inteira, 2500, 120, 2}, Caso{Nuvem::contornos, 6000, 87, 3},
                                           Caso{Nuvem::contornos, 3000, 20, 4}, Caso{Nuvem::contornos, 1500, 16, 5},
                                           Caso{Nuvem::pixels_no_limite, 2000, 30, 3},
                                           Caso{Nuvem::alem_do_limite, 1500, 25, 2}),
                         nome_do_caso);

} // namespace
