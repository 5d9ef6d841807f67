/*
 * Checks the path from a request to the page file that answers it: decoding the path, choosing the
 * file, unpacking it, and giving it a type and, for HTML, a content policy. Most service tests run
 * on FixturePages, a small table compressed in memory, so that file names can be set against each
 * other and one entry damaged. The last test compares the table compiled into the program with the
 * source folder, using the same hash helper as the fixture. The origin check is tested apart, on
 * plain addresses.
 */
#include "app/host/src/pages/page_service.h"
#include "app/host/src/pages/page_origin.h"

#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace host {
namespace {

namespace fs = std::filesystem;

// The size variable goes in as the buffer's capacity and comes back as the compressed length, to
// which the buffer is then cut.
std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// Gives the form a content policy uses, base64 of the raw digest. GLib's checksum is hexadecimal
// text, so its 64 digits are first turned back into 32 bytes; "ff", for example, becomes 255.
std::string policy_hash(const std::string& bytes) {
  gchar* hex = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::vector<guchar> digest;
  for (int i = 0; hex[i]; i += 2) {
    digest.push_back(static_cast<guchar>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  }
  g_free(hex);
  gchar* base64 = g_base64_encode(digest.data(), digest.size());
  std::string out = std::string("sha256-") + base64;
  g_free(base64);
  return out;
}

// A small page built in memory: keys and contents, compressed the way the build does it.
class FixturePages {
 public:
  // Everything is compressed before the table is built, because the entries hold pointers into
  // compressed_ and a growing vector could move its strings. Both loops walk the same sorted map,
  // so compressed_[i] belongs to the i-th key.
  explicit FixturePages(std::map<std::string, std::string> files) : contents_(std::move(files)) {
    for (const auto& [key, bytes] : contents_) compressed_.push_back(compress(bytes));
    std::size_t i = 0;
    for (const auto& [key, bytes] : contents_) {
      const std::string& packed = compressed_[i++];
      files_.push_back({key, reinterpret_cast<const unsigned char*>(packed.data()),
                        packed.size(), bytes.size()});
      // Scripts alone are hashed, and over their uncompressed bytes.
      if (key.ends_with(".js")) hashes_.push_back(policy_hash(bytes));
    }
    // The views are taken once hashes_ is complete, since adding to it could move the strings they
    // look at.
    hash_views_.assign(hashes_.begin(), hashes_.end());
    pages_ = {files_, hash_views_};
  }
  // The table points into this object's own buffers.
  FixturePages(const FixturePages&) = delete;
  FixturePages& operator=(const FixturePages&) = delete;

  const EmbeddedPages& pages() const { return pages_; }
  const std::vector<std::string>& hashes() const { return hashes_; }
  // Open to change so that a test can damage an entry.
  std::vector<EmbeddedFile>& files() { return files_; }

 private:
  std::map<std::string, std::string> contents_;
  std::vector<std::string> compressed_;
  std::vector<EmbeddedFile> files_;
  std::vector<std::string> hashes_;
  std::vector<std::string_view> hash_views_;
  EmbeddedPages pages_;
};

FixturePages sample_pages() {
  return FixturePages({
      {"/index.html", "<!doctype html><p>home"},
      {"/main.js", "import './data/store.js';"},
      {"/data/store.js", "export const store = 1;"},
      {"/views/list.js", "export const list = 2;"},
      {"/about.html", "<p>about"},
      {"/help/index.html", "<p>help"},
      {"/guide.html", "<p>guide as a file"},
      {"/guide/index.html", "<p>guide as a folder"},
      {"/report", "report without extension"},
      {"/report.html", "<p>report page"},
      {"/caf\xc3\xa9.html", "<p>accented"},
      {"/tokens.css", ":root{}"},
      {"/mark.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
  });
}

TEST(FilePathOfRequest, DropsOneSlashDecodesAndKeepsTextValid) {
  // The expected path is a std::string because one row has a NUL inside it; that row gives its
  // length, 12, to keep what follows. In "/%C3%28" the first byte opens a two-byte sequence that
  // the second, a bracket, cannot finish, so one U+FFFD comes out and the bracket stays.
  struct Case {
    std::string request;
    std::string path;
  } cases[] = {
      {"/", ""},
      {"", ""},
      {"/views/", "views"},
      {"/views//", "views/"},  // only one trailing slash goes
      {"/data/store.js", "data/store.js"},
      {"/caf%C3%A9.html", "caf\xc3\xa9.html"},
      {"/a%20b", "a b"},
      {"/%2Findex.html", "/index.html"},  // decoded after the leading slash was judged
      {"/100%", "100%"},                  // a stray percent stays
      {"/%zz", "%zz"},
      {"/%FF", "\xef\xbf\xbd"},           // not UTF-8: U+FFFD
      // A cut-short sequence is one U+FFFD, not one per byte.
      {"/%F0%9F%98.js", "\xef\xbf\xbd.js"},
      {"/%C3%28", "\xef\xbf\xbd("},
      // A decoded NUL is valid text: kept as it is, so it names no file.
      {"/main.js%00.png", std::string("main.js\0.png", 12)},
  };
  for (const auto& c : cases) EXPECT_EQ(file_path_of_request(c.request), c.path) << c.request;
}

// The rows fix the order: the path itself, then the path with .html, then its index.html, and last
// the page's own index. "/about/" loses its slash, matches no file as "about" and is answered by
// about.html. An unknown path gets the main index too, not a failure, even when it ends in .js.
TEST(PageService, FallbackOrder) {
  FixturePages fixture = sample_pages();
  PageService service(fixture.pages(), "https://suite.example");
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/views/", "index.html"},  // a folder without its own index
      {"/index.html", "index.html"},
      {"/data/store.js", "data/store.js"},
      {"/about", "about.html"},
      {"/about/", "about.html"},
      {"/help", "help/index.html"},
      {"/help/", "help/index.html"},
      {"/guide", "guide.html"},   // P.html comes before P/index.html
      {"/report", "report"},      // the path itself comes first
      {"/caf%C3%A9", "caf\xc3\xa9.html"},
      {"/no/such/file.js", "index.html"},
      {"/%FF", "index.html"},
      {"/../index.html", "index.html"},
      {"/main.js%00.png", "index.html"},
  };
  for (const auto& c : cases) {
    auto answer = service.serve(c.request);
    ASSERT_TRUE(answer) << c.request;
    // Keys in an answer have no leading slash, though those in the table do.
    EXPECT_EQ(answer->key, c.served) << c.request;
  }
}

TEST(PageService, ServesDecompressedBytesWithTypesAndPolicyOnHtmlOnly) {
  FixturePages fixture = sample_pages();
  PageService service(fixture.pages(), "https://suite.example");
  struct Case {
    const char* request;
    const char* bytes;
    const char* mime;
    bool policy;
  } cases[] = {
      {"/", "<!doctype html><p>home", "text/html", true},
      {"/main.js", "import './data/store.js';", "text/javascript", false},
      {"/tokens.css", ":root{}", "text/css", false},
      {"/mark.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml", false},
      {"/help", "<p>help", "text/html", true},
  };
  for (const auto& c : cases) {
    auto answer = service.serve(c.request);
    ASSERT_TRUE(answer) << c.request;
    EXPECT_EQ(answer->bytes, c.bytes) << c.request;
    EXPECT_EQ(answer->mime, c.mime) << c.request;
    // Only the policy's presence is checked here; its text is the next test's subject.
    EXPECT_EQ(answer->policy.has_value(), c.policy) << c.request;
  }
}

TEST(PageService, PolicyListsEveryScriptHashAndIsStable) {
  FixturePages fixture = sample_pages();
  PageService service(fixture.pages(), "https://suite.example");
  auto first = service.serve("/");
  auto second = service.serve("/about");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->policy && second->policy);
  EXPECT_EQ(*first->policy, *second->policy);

  const std::string& policy = *first->policy;
  // Cuts one directive out of the policy, from its name up to the next semicolon, or to the end of
  // the text for the last one. The space after the name keeps a longer name that begins the same
  // way from matching.
  auto directive = [&](const std::string& name) {
    auto start = policy.find(name + " ");
    EXPECT_NE(start, std::string::npos) << name;
    auto end = policy.find(';', start);
    return policy.substr(start, end == std::string::npos ? end : end - start);
  };
  std::string scripts = directive("script-src");
  ASSERT_EQ(fixture.hashes().size(), 3u);
  for (const auto& hash : fixture.hashes()) {
    // Content policy syntax wants each hash in single quotes, so they are part of the search.
    EXPECT_NE(scripts.find("'" + hash + "'"), std::string::npos) << hash;
  }
  // Looked for in the script directive alone, because style-src does allow 'unsafe-inline'.
  EXPECT_EQ(scripts.find("unsafe"), std::string::npos);
  EXPECT_EQ(directive("default-src"), "default-src 'self'");
  EXPECT_EQ(directive("style-src"), "style-src 'self' 'unsafe-inline'");
  EXPECT_EQ(directive("img-src"), "img-src 'self' data:");
  EXPECT_EQ(directive("font-src"), "font-src 'self' data:");
  // The address given to the service's constructor is the one allowed here beside the page itself.
  EXPECT_EQ(directive("connect-src"), "connect-src 'self' https://suite.example");
  EXPECT_EQ(directive("base-uri"), "base-uri 'self'");
  EXPECT_EQ(directive("form-action"), "form-action 'self'");
  EXPECT_EQ(directive("object-src"), "object-src 'none'");
  EXPECT_EQ(directive("frame-ancestors"), "frame-ancestors 'none'");
}

TEST(PageService, DamagedOrMissingPageFailsTheRequest) {
  FixturePages damaged = sample_pages();
  // Only the recorded uncompressed size of the index is changed; the compressed bytes stay intact.
  // The request for it must then fail outright, while other files are still served.
  for (auto& file : damaged.files()) {
    if (file.key == "/index.html") file.size += 1;  // the stored size no longer matches
  }
  EmbeddedPages pages{damaged.files(), {}};
  PageService service(pages, "");
  EXPECT_FALSE(service.serve("/"));
  EXPECT_TRUE(service.serve("/about"));

  // With no index there is nothing left to fall back on, so an unknown path gets no answer.
  FixturePages no_index(std::map<std::string, std::string>{{"/about.html", "<p>about"}});
  PageService without(no_index.pages(), "");
  EXPECT_FALSE(without.serve("/nothing"));
  EXPECT_TRUE(without.serve("/about"));
}

TEST(MimeTypeFor, ScriptsAreJavaScriptAndOthersByExtensionOrContent) {
  // The length is given because the header has NUL bytes in it: 8 bytes of signature, 4 of chunk
  // length and 4 of chunk name make 16.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  // The script rows hold whatever the content, even when it is empty. The last row has no
  // extension, so its type can come only from the bytes.
  struct Case {
    const char* key;
    std::string bytes;
    const char* mime;
  } cases[] = {
      {"shell/about.js", "void 0;", "text/javascript"},
      {"sw.js", "", "text/javascript"},
      {"index.html", "", "text/html"},
      {"data.json", "{}", "application/json"},
      {"icons/icon-32x32.png", png, "image/png"},
      {"icon-without-extension", png, "image/png"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.key, c.bytes), c.mime) << c.key;
}

// Only the page's own documents may hold the window or call the host.
TEST(OnPageOrigin, OnlyTheExactOrigin) {
  struct Case {
    const char* uri;
    bool own;
  } cases[] = {
      {"pellam://localhost/index.html", true},
      {"pellam://localhost", true},
      {"pellam://localhost/", true},
      {"pellam://localhost?x=1", true},
      {"pellam://localhost#top", true},
      {"pellam://localhost/_testing/policy.html", true},
      {"pellam://localhost.example/index.html", false},
      {"pellam://localhost:8080/index.html", false},
      {"pellam://localhost@elsewhere.example/", false},
      {"pellam://localhostx/", false},
      {"pellam://other/index.html", false},
      {"http://localhost/index.html", false},
      {"https://office.evrin.example/pellam/", false},
      {"about:blank", false},
      {"data:text/html,pellam://localhost/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(on_page_origin(c.uri), c.own) << c.uri;
}

// The table compiled into the program holds exactly the page's files, byte for byte, with
// the right hash for every script.
TEST(EmbeddedPageFiles, MatchThePageOnDisk) {
  // The source folder is read when the test runs, so it must still be at the path compiled in.
  const fs::path root = fs::path(EVRIN_SOURCE_DIR) / "app" / "page";
  std::map<std::string, std::string> on_disk;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    // The generic form uses forward slashes on every platform, which with the slash in front gives
    // the table's way of writing keys.
    std::string key = "/" + fs::relative(item.path(), root).generic_string();
    // Must agree with what is left out when the table is made, or the counts below differ. The dot
    // rule looks at the file's own name, not at its folders.
    if (key.starts_with("/tests/") || item.path().filename().string().starts_with(".")) continue;
    std::ifstream in(item.path(), std::ios::binary);
    on_disk[key] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  const EmbeddedPages& pages = embedded_page_files();
  PageService service(pages, "");
  // Together with the loop below this shows an exact match: every file on disk is found under its
  // own key, and the table has no room for another.
  ASSERT_EQ(pages.files.size(), on_disk.size());
  std::size_t scripts = 0;
  for (const auto& [key, bytes] : on_disk) {
    auto answer = service.serve(key);
    ASSERT_TRUE(answer) << key;
    // Needed because a file absent from the table would still get an answer, the main index.
    EXPECT_EQ("/" + answer->key, key);
    EXPECT_EQ(answer->bytes, bytes) << key;
    if (key.ends_with(".js")) {
      ++scripts;
      // The hash is worked out afresh from the bytes on disk, so a stale one in the program would
      // not match.
      EXPECT_NE(service.policy().find("'" + policy_hash(bytes) + "'"), std::string::npos) << key;
    }
  }
  // Equal counts show that no hash is left over for a script the page does not have.
  EXPECT_EQ(pages.script_hashes.size(), scripts);
  // The page's own tests stay out of the program, whatever the folder holds.
  for (const EmbeddedFile& file : pages.files) {
    // The disk listing skips only the /tests/ folder and dot files, so a .test.js file elsewhere
    // would pass the comparison above; this is the check that catches it.
    const std::string_view key = file.key;
    EXPECT_FALSE(key.starts_with("/tests/") || key.ends_with(".test.js")) << key;
  }
}

}  // namespace
}  // namespace host
