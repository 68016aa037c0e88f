// Draws the two pictures the renderer samples: "moon", an equirectangular map
// of the Moon's near side (longitudes -90..90 across, latitudes 90..-90 down),
// and "milkyway", a band of stars and glowing dust. Procedural and seeded, so
// the resources are ours and can be remade:
//   make_sky_pictures <output folder>
#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Small deterministic hash noise (the pictures must come out the same every time).
double hash2(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xffffff) / double(0x1000000);
}

double valueNoise(double x, double y, int seed) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    const double wx = fx * fx * (3 - 2 * fx), wy = fy * fy * (3 - 2 * fy);
    const double a = hash2(ix, iy, seed), b = hash2(ix + 1, iy, seed);
    const double c = hash2(ix, iy + 1, seed), d = hash2(ix + 1, iy + 1, seed);
    return (a + (b - a) * wx) * (1 - wy) + (c + (d - c) * wx) * wy;
}

double fbm(double x, double y, int seed, int octaves) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * valueNoise(x, y, seed + i * 17);
        norm += amp;
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum / norm;
}

QImage moon(int w, int h) {
    // Dark maria as soft blobs (lon, lat in degrees, radius in degrees), roughly
    // where the near side has them, plus craters with bright rims and rays.
    struct Blob {
        double lon, lat, r, depth;
    };
    const Blob maria[] = {{-57, 18, 28, 0.9}, {-20, 33, 17, 0.8}, {18, 25, 11, 0.8}, {30, 8, 14, 0.75},
                          {-5, 2, 9, 0.6},    {-17, -10, 17, 0.7}, {-38, -20, 11, 0.6}, {48, 16, 8, 0.8},
                          {35, -14, 13, 0.6}, {56, -2, 9, 0.5}};
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const double lat = 90 - 180.0 * (y + 0.5) / h;
        for (int x = 0; x < w; ++x) {
            const double lon = -90 + 180.0 * (x + 0.5) / w;
            double v = 0.72 + 0.16 * (fbm(lon / 9, lat / 9, 3, 5) - 0.5);
            double mare = 0;
            for (const Blob& b : maria) {
                const double dl = (lon - b.lon) * std::cos(lat * M_PI / 180), dp = lat - b.lat;
                const double d = std::sqrt(dl * dl + dp * dp) / (b.r * (0.8 + 0.4 * fbm(lon / 6, lat / 6, 9, 3)));
                mare = std::max(mare, b.depth * std::clamp(1.4 - d, 0.0, 1.0));
            }
            v -= 0.33 * std::min(mare, 1.0);
            // Craters on a jittered grid: dark floor, bright rim.
            for (int cy = -1; cy <= 1; ++cy)
                for (int cx = -1; cx <= 1; ++cx) {
                    const int gx = int(std::floor(lon / 12)) + cx, gy = int(std::floor(lat / 12)) + cy;
                    if (hash2(gx, gy, 41) < 0.45) continue;
                    const double clon = (gx + hash2(gx, gy, 42)) * 12, clat = (gy + hash2(gx, gy, 43)) * 12;
                    const double cr = 1.2 + 4.5 * std::pow(hash2(gx, gy, 44), 3);
                    const double dl = (lon - clon) * std::cos(lat * M_PI / 180), dp = lat - clat;
                    const double d = std::sqrt(dl * dl + dp * dp) / cr;
                    if (d < 0.85) v -= 0.06 * (1 - d);
                    else if (d < 1.15) v += 0.09 * (1 - std::abs(d - 1) / 0.15);
                }
            // Tycho's rays in the south.
            {
                const double dl = (lon + 11) * std::cos(lat * M_PI / 180), dp = lat + 43;
                const double d = std::sqrt(dl * dl + dp * dp);
                const double ang = std::atan2(dp, dl);
                const double ray = std::pow(std::max(0.0, std::cos(ang * 9 + 0.6 * std::sin(ang * 23))), 12);
                v += 0.12 * ray * std::exp(-d / 35) + (d < 3 ? 0.2 : 0);
            }
            v += 0.03 * (hash2(x, y, 5) - 0.5);
            const int g = std::clamp(int(v * 255), 0, 255);
            img.setPixel(x, y, qRgb(std::min(255, g + 4), g, std::max(0, g - 6)));
        }
    }
    return img;
}

QImage milkyWay(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const double v = (y + 0.5) / h * 2 - 1;  // -1..1 across the band
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w;
            // A band that wanders and breathes, split by a dark dust lane.
            const double centre = 0.12 * std::sin(u * 5.1) + 0.05 * std::sin(u * 13.7 + 1);
            const double width = 0.45 + 0.15 * std::sin(u * 3.3 + 0.5);
            const double t = (v - centre) / width;
            double glow = std::exp(-t * t * 2.2) * (0.55 + 0.45 * fbm(u * 14, v * 4, 7, 6));
            const double lane = std::exp(-std::pow((v - centre - 0.06 * std::sin(u * 9)) / 0.09, 2));
            glow *= 1 - 0.75 * lane * fbm(u * 30, v * 8, 13, 4);
            const double bulge = std::exp(-std::pow((u - 0.55) / 0.12, 2)) * std::exp(-t * t * 1.2);
            double r = 0.55 * glow + 0.35 * bulge, g = 0.52 * glow + 0.28 * bulge, b = 0.62 * glow + 0.16 * bulge;
            // Stars, denser inside the band.
            const double s = hash2(x, y, 77);
            const double density = 0.004 + 0.03 * std::exp(-t * t * 1.5);
            if (s < density) {
                const double br = 0.4 + 0.6 * hash2(x, y, 78);
                r += br, g += br, b += br * 1.05;
            }
            img.setPixel(x, y, qRgb(std::clamp(int(r * 255), 0, 255), std::clamp(int(g * 255), 0, 255),
                                    std::clamp(int(b * 255), 0, 255)));
        }
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sky_pictures <output folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!moon(512, 512).save(dir + "/moon.jpg", "JPG", 88) ||
        !milkyWay(1024, 256).save(dir + "/milkyway.jpg", "JPG", 85)) {
        std::fprintf(stderr, "make_sky_pictures: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
