// One k-means call of the size the multi-code detector makes on a photo crowded with
// finder-like spots: the contour pixels of a few hundred dark spots, as many clusters as
// attempts (k-means++ seeding), on one thread. Prints the compactness and a hash of the labels,
// which a change that only makes k-means faster must leave as they are, and the time.
// Usage: kmeans_bench [SAMPLES=70000] [CLUSTERS=100]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <opencv2/core.hpp>

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 70000;
    const int k = argc > 2 ? std::atoi(argv[2]) : 100;
    if (n < 1 || k < 1 || k > n) {
        std::fprintf(stderr, "uso: kmeans_bench [AMOSTRAS] [GRUPOS <= AMOSTRAS]\n");
        return 2;
    }
    cv::setNumThreads(1);
    cv::RNG rng(5);
    std::vector<cv::Point2f> pontos(n);
    for (cv::Point2f& q : pontos) {
        const int mancha = rng.uniform(0, 300);
        const double raio = 4 + (mancha % 13) * 6, angulo = rng.uniform(0., 2 * CV_PI);
        q = {float(cvRound((mancha * 7919) % 3000 + raio * std::cos(angulo))),
             float(cvRound((mancha * 104729) % 4000 + raio * std::sin(angulo)))};
    }
    cv::theRNG() = cv::RNG();
    cv::Mat rotulos, centros;
    const auto inicio = std::chrono::steady_clock::now();
    const double compacidade =
        cv::kmeans(pontos, k, rotulos, cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 10, 0.1), k,
                   cv::KMEANS_PP_CENTERS, centros);
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    unsigned long long hash = 0;
    for (int i = 0; i < n; ++i)
        hash = hash * 1000003 + static_cast<unsigned>(rotulos.at<int>(i));
    std::printf("compacidade %.17g rótulos %016llx tempo %.3f s\n", compacidade, hash, segundos);
    return 0;
}
