// Generates the embedded-asset table from a folder of built pages:
//   asset_table_gen DIST OUT_PREFIX NAMESPACE SYMBOL
// writes OUT_PREFIX.cpp (the table), OUT_PREFIX.bin (every Brotli stream and
// the window icon, back to back) and OUT_PREFIX.s, which embeds the .bin
// with .incbin so the compiler never sees the bytes.
#include <brotli/encode.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "context/asset_table_builder.hpp"
#include "context/inline_scripts.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace fs = std::filesystem;
using namespace talvern;

namespace {

constexpr std::string_view ICON_KEY = "/brand/app-icon-32.png";

struct File {
    std::string key;
    std::string bytes;
    std::size_t stream = 0;
};

struct Stream {
    std::string compressed;
    std::size_t decoded = 0;
    std::size_t offset = 0;
};

bool is_text(std::string_view key) {
    for (auto ext : {".html", ".js", ".mjs", ".css", ".svg", ".json", ".txt", ".map", ".xml"})
        if (key.ends_with(ext)) return true;
    return false;
}

std::string compress(std::string const& bytes, bool text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    if (size == 0) size = bytes.size() + 1024;
    std::string out(size, '\0');
    // Pictures and video hardly shrink; a lower quality keeps the build quick.
    int const quality = text || bytes.size() < (256u << 10) ? BROTLI_MAX_QUALITY : 9;
    if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<std::uint8_t const*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        throw std::runtime_error("brotli could not compress");
    out.resize(size);
    return out;
}

std::string decode_icon(std::string const& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        throw std::runtime_error(std::string(ICON_KEY) + ": " + image.message);
    if (image.width != 32 || image.height != 32) {
        png_image_free(&image);
        throw std::runtime_error(std::string(ICON_KEY) + " is " + std::to_string(image.width) + " x " +
                                 std::to_string(image.height) + ", not 32 x 32");
    }
    image.format = PNG_FORMAT_RGBA;
    std::string rgba(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        throw std::runtime_error(std::string(ICON_KEY) + ": " + image.message);
    return rgba;
}

// A C++ string literal; octal escapes never run into the next character.
std::string literal(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string displacements(PhfLayout const& layout) {
    std::string s;
    for (auto const& d : layout.displacements) s += "{" + std::to_string(d.d1) + "u, " + std::to_string(d.d2) + "u}, ";
    return s;
}

// Every regular file under DIST, keyed by its path from DIST, in key order.
std::vector<File> read_pages(fs::path const& dist) {
    if (!fs::is_directory(dist)) throw std::runtime_error("no folder of pages at " + dist.string());
    std::vector<File> files;
    for (auto it = fs::recursive_directory_iterator(dist, fs::directory_options::follow_directory_symlink);
         it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        auto bytes = read_whole(it->path());
        if (!bytes) throw std::runtime_error("cannot read " + it->path().string() + ": " + bytes.error_text());
        files.push_back({"/" + fs::relative(it->path(), dist).generic_string(), std::move(*bytes)});
    }
    std::sort(files.begin(), files.end(), [](File const& a, File const& b) { return a.key < b.key; });
    return files;
}

// The bytes behind the .incbin: every stream back to back, then the window
// icon's pixels on a 16-byte boundary.
struct Blob {
    std::string bytes;
    std::vector<Stream> streams;
    std::size_t icon_offset = 0;
    std::size_t icon_size = 0;
};

// Identical contents share one stream; streams are compressed in parallel.
// Sets each file's stream.
Blob pack(std::vector<File>& files, fs::path const& dist) {
    Blob blob;
    std::map<std::string, std::size_t> by_content;
    std::vector<std::future<std::string>> work;
    for (File& f : files) {
        auto [it, fresh] = by_content.emplace(f.bytes, blob.streams.size());
        if (fresh) {
            blob.streams.push_back({{}, f.bytes.size(), 0});
            work.push_back(std::async(std::launch::async, compress, std::cref(it->first), is_text(f.key)));
        }
        f.stream = it->second;
    }
    for (std::size_t i = 0; i < blob.streams.size(); ++i) blob.streams[i].compressed = work[i].get();

    for (Stream& s : blob.streams) {
        s.offset = blob.bytes.size();
        blob.bytes += s.compressed;
    }
    if (blob.bytes.size() > 0xffffffffu) throw std::runtime_error("the pages exceed 4 GiB");

    auto icon_file = std::find_if(files.begin(), files.end(), [](File const& f) { return f.key == ICON_KEY; });
    if (icon_file == files.end()) throw std::runtime_error(dist.string() + " has no " + std::string(ICON_KEY));
    std::string const icon = decode_icon(icon_file->bytes);
    blob.bytes.resize((blob.bytes.size() + 15) / 16 * 16, '\0');
    blob.icon_offset = blob.bytes.size();
    blob.icon_size = icon.size();
    blob.bytes += icon;
    return blob;
}

// The content security policy's script digests: of every script file, and of
// each page's inline scripts.
struct ScriptHashes {
    std::vector<std::string> global;
    std::vector<std::string> pages;
    std::vector<std::vector<std::string>> per_page;
};

ScriptHashes script_hashes(std::vector<File> const& files) {
    ScriptHashes hashes;
    for (File const& f : files) {
        if (f.key.ends_with(".js") || f.key.ends_with(".mjs")) hashes.global.push_back(csp_sha256(f.bytes));
        if (f.key.ends_with(".html")) {
            hashes.pages.push_back(f.key);
            hashes.per_page.emplace_back();
            for (auto const& script : inline_scripts(utf8_lossy(f.bytes)))
                hashes.per_page.back().push_back(csp_sha256(script));
        }
    }
    return hashes;
}

PhfLayout layout_of(std::vector<std::string> const& keys) {
    auto layout = build_perfect_hash(keys);
    if (!layout) throw std::runtime_error(layout.error_text());
    return std::move(*layout);
}

struct Names {
    std::string dist;
    std::string ns;
    std::string symbol;
};

// The table's C++ source: the two perfect-hash maps (files to streams, pages
// to their inline-script digests) over the embedded bytes.
std::string table_source(Names const& names, std::vector<File> const& files, Blob const& blob,
                         ScriptHashes const& hashes) {
    std::vector<std::string> keys;
    for (File const& f : files) keys.push_back(f.key);
    PhfLayout const file_layout = layout_of(keys);
    PhfLayout const page_layout = layout_of(hashes.pages);
    std::string const& symbol = names.symbol;

    std::ostringstream cpp;
    cpp << "// Generated by asset_table_gen from " << names.dist << "; do not edit.\n"
        << "#include <array>\n#include <cstdint>\n#include <span>\n\n#include \"window_shell/context_records.hpp\"\n\n"
        << "extern \"C\" const std::uint8_t " << symbol << "[];\n"
        << "extern \"C\" const std::uint8_t " << symbol << "_end[];\n\n"
        << "namespace " << names.ns << " {\nnamespace ws = ::talvern::window_shell;\n"
        << "ws::AssetTable embedded_asset_table();\nws::Icon default_window_icon();\n\nnamespace {\n\n";
    cpp << "constexpr std::array<ws::Displacement, " << file_layout.displacements.size() << "> FILE_DISPLACEMENTS{{"
        << displacements(file_layout) << "}};\n";
    cpp << "constexpr std::array<ws::PhfEntry<ws::StreamRef>, " << files.size() << "> FILES{{\n";
    for (std::size_t at : file_layout.order) {
        File const& f = files[at];
        Stream const& s = blob.streams[f.stream];
        cpp << "    {" << literal(f.key) << ", {" << s.offset << "u, " << s.compressed.size() << "u, " << s.decoded
            << "u}},\n";
    }
    cpp << "}};\n";
    auto hash_array = [&](std::string const& name, std::vector<std::string> const& list) {
        cpp << "constexpr std::array<ws::CspHash, " << list.size() << "> " << name << "{{";
        for (auto const& h : list) cpp << "{ws::CspHashKind::script, " << literal(h) << "}, ";
        cpp << "}};\n";
    };
    hash_array("GLOBAL_HASHES", hashes.global);
    for (std::size_t p = 0; p < hashes.pages.size(); ++p)
        hash_array("PAGE_HASHES_" + std::to_string(p), hashes.per_page[p]);
    cpp << "constexpr std::array<ws::Displacement, " << page_layout.displacements.size() << "> PAGE_DISPLACEMENTS{{"
        << displacements(page_layout) << "}};\n";
    cpp << "constexpr std::array<ws::PhfEntry<std::span<ws::CspHash const>>, " << hashes.pages.size() << "> PAGES{{\n";
    for (std::size_t at : page_layout.order)
        cpp << "    {" << literal(hashes.pages[at]) << ", PAGE_HASHES_" << at << "},\n";
    cpp << "}};\n\n}  // namespace\n\n";
    cpp << "ws::AssetTable embedded_asset_table() {\n"
        << "    std::span<std::uint8_t const> const blob(" << symbol << ", " << symbol << "_end);\n"
        << "    return {blob, {" << file_layout.hash_key << "ULL, FILE_DISPLACEMENTS, FILES}, GLOBAL_HASHES, {"
        << page_layout.hash_key << "ULL, PAGE_DISPLACEMENTS, PAGES}};\n}\n\n";
    cpp << "ws::Icon default_window_icon() {\n"
        << "    return {std::span<std::uint8_t const>(" << symbol << " + " << blob.icon_offset << ", " << blob.icon_size
        << "), 32, 32};\n}\n\n}  // namespace " << names.ns << "\n";
    return cpp.str();
}

// The assembler source that embeds the .bin as SYMBOL .. SYMBOL_end.
std::string incbin_source(std::string const& symbol, std::string const& bin_path) {
    if (bin_path.find('"') != std::string::npos) throw std::runtime_error("the build folder's path holds a quote");
    std::ostringstream as;
    as << "# Generated by asset_table_gen; do not edit.\n"
       << "    .section .rodata." << symbol << ",\"a\",@progbits\n"
       << "    .balign 16\n"
       << "    .globl " << symbol << "\n    .type " << symbol << ", @object\n"
       << symbol << ":\n    .incbin \"" << bin_path << "\"\n"
       << "    .globl " << symbol << "_end\n"
       << symbol << "_end:\n"
       << "    .byte 0\n"
       << "    .size " << symbol << ", " << symbol << "_end - " << symbol << "\n"
       << "    .section .note.GNU-stack,\"\",@progbits\n";
    return as.str();
}

int generate(fs::path const& dist, std::string const& prefix, std::string const& ns, std::string const& symbol) {
    std::vector<File> files = read_pages(dist);
    Blob const blob = pack(files, dist);
    ScriptHashes const hashes = script_hashes(files);
    std::string const cpp = table_source({dist.generic_string(), ns, symbol}, files, blob, hashes);
    std::string const as = incbin_source(symbol, fs::absolute(prefix + ".bin").generic_string());

    // Always written, so that the build sees the outputs newer than the pages.
    for (auto const& [suffix, bytes] : {std::pair{".bin", &blob.bytes}, std::pair{".cpp", &cpp}, std::pair{".s", &as}})
        if (auto written = write_whole(prefix + suffix, *bytes); !written)
            throw std::runtime_error("cannot write " + prefix + suffix + ": " + written.error_text());
    std::size_t stored = 0;
    for (auto const& s : blob.streams) stored += s.compressed.size();
    std::cout << "asset table: " << files.size() << " files, " << blob.streams.size() << " streams, " << stored
              << " bytes stored, from " << dist.generic_string() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: asset_table_gen DIST OUT_PREFIX NAMESPACE SYMBOL\n";
        return 2;
    }
    try {
        return generate(argv[1], argv[2], argv[3], argv[4]);
    } catch (std::exception const& e) {
        std::cerr << "asset_table_gen: " << e.what() << "\n";
        return 1;
    }
}
