// Task icons: the SVG safety check, upload checks, who may see, use and remove an image.
#include "server/tests/support/sqlite_file.h"
#include "server/tests/support/test_server.h"

#include "server/src/icon_check.h"
#include "server/src/util.h"

#include <gtest/gtest.h>

using namespace suite_test;

namespace {

// Checks which images the server takes as task icons and what each account may do with them. The
// SVG tests call svg_problem directly, which answers an empty text for an SVG it accepts; the
// others upload through the API, as base64 inside JSON. Each of those starts its own server, so no
// images are left over from another test. An uploaded image gets an id, a task names that id, and
// the board's members then see the image through the task; the tests follow that path and its way
// back to removal.
TEST(SvgSafety, RefusesWhatCanRunOrReachOutside) {
  // The safe rows matter as much as the refused ones. They keep the check from turning away local
  // references such as url(#g), or an attribute such as font, which has "on" in it but does not
  // start with it.
  struct Case {
    const char* what;
    const char* svg;
    bool safe;
  } cases[] = {
      {"plain shapes", R"svg(<svg xmlns="http://www.w3.org/2000/svg"><circle r="4" fill="#123"/></svg>)svg", true},
      {"a local gradient", R"svg(<svg xmlns="http://www.w3.org/2000/svg"><defs><linearGradient id="g"/></defs><rect fill="url(#g)"/><use href="#g"/></svg>)svg", true},
      {"a script element", R"svg(<svg><SCRIPT>alert(1)</SCRIPT></svg>)svg", false},
      {"an event handler", R"svg(<svg><rect onload="alert(1)"/></svg>)svg", false},
      {"an event handler in capitals", R"svg(<svg ONCLICK = 'x()'></svg>)svg", false},
      {"an external image", R"svg(<svg><image href="https://evil.example/x.png"/></svg>)svg", false},
      {"an xlink to another file", R"svg(<svg><use xlink:href="other.svg#a"/></svg>)svg", false},
      {"a javascript address", R"svg(<svg><a href="javascript:alert(1)"><rect/></a></svg>)svg", false},
      {"an external style url", R"svg(<svg><rect style="fill:url(https://evil.example/f)"/></svg>)svg", false},
      {"an imported style sheet", R"svg(<svg><style>@import 'https://evil.example/s.css';</style></svg>)svg", false},
      {"foreign markup", R"svg(<svg><foreignObject><iframe/></foreignObject></svg>)svg", false},
      {"an entity declaration", R"svg(<!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">]><svg>&x;</svg>)svg", false},
      {"an attribute that merely contains 'on'", R"svg(<svg><rect stroke-linejoin="round" font="x"/></svg>)svg", true},
      {"a prefixed script element", R"svg(<s:svg xmlns:s="http://www.w3.org/2000/svg"><s:script>alert(1)</s:script></s:svg>)svg", false},
      {"prefixed foreign markup", R"svg(<svg xmlns:x="http://www.w3.org/2000/svg"><x:foreignObject/></svg>)svg", false},
      {"an import spelled with a CSS escape", R"svg(<svg><style>@\69mport "https://evil.example/s.css";</style></svg>)svg", false},
      {"an image set in a style", R"svg(<svg style="background-image:image-set('https://evil.example/a.png' 1x)"></svg>)svg", false},
      {"an animation that sets a link", R"svg(<svg><a><set attributeName="href" to="https://evil.example/"/><rect/></a></svg>)svg", false},
      {"an animation of a colour", R"svg(<svg><rect><animate attributeName="fill" values="red;blue" dur="2s"/></rect></svg>)svg", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One comparison serves both kinds of row: an empty answer must go with safe, and a reason
    // with unsafe. On a failure the reason is printed, or nothing if the SVG was wrongly accepted.
    EXPECT_EQ(suite::svg_problem(c.svg).empty(), c.safe) << suite::svg_problem(c.svg);
  }
}

// Whatever an SVG hides from a search of its text, a parser sees: each row is read as XML and
// held to the list of elements and attributes an icon needs.
TEST(SvgSafety, ReadsTheSvgAsXmlAndTakesOnlyWhatIconsNeed) {
  // Declares both the SVG and the xlink namespace, so a row built on it is judged by what follows
  // and not by an undeclared prefix. The element is left open, and a row has to close it with
  // </svg> unless it means to be broken.
  const std::string open = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)";
  struct Case {
    const char* what;
    // A std::string, unlike in the table above, because one row holds a NUL byte. As a const char*
    // that row would end at the NUL, and the handler behind it would never reach the check.
    std::string svg;
    bool safe;
  } cases[] = {
      {"a handler after a slash", "<svg/onload=alert(1)>", false},
      // Found by the fuzz target: harmless as text, but no icon needs the spelling anywhere.
      {"a script address in plain text", open + "<title>see JavaScript:alert(1)</title></svg>", false},
      // Also found by the fuzz target: the parser stopped at the NUL and never saw the handler.
      // And a handler's spelling inside a value, which no icon writes.
      {"a handler spelled inside a value", open + "<rect id=\"x onload=alert(1)\"/></svg>", false},
      {"a handler after a NUL byte", open + "<rect/></svg>" + std::string(1, '\0') + "<svg onload=alert(1)>", false},
      {"a link after a slash", open + "<a/href=\"javascript:alert(1)\"><rect/></a></svg>", false},
      {"a handler on a line of its own", open + "<rect\n\tonclick=\"x()\"/></svg>", false},
      {"a style address spelled with a character reference", open + "<style>rect{fill:u&#114;l(https://evil.example/f)}</style></svg>", false},
      {"an attribute address spelled with a character reference", open + "<rect fill=\"u&#x72;l(https://evil.example/f)\"/></svg>", false},
      {"an import spelled with a character reference", open + "<style>@im&#112;ort 'https://evil.example/s.css';</style></svg>", false},
      {"a style sheet fetched by an instruction", "<?xml-stylesheet type=\"text/css\" href=\"https://evil.example/s.css\"?>" + open + "</svg>", false},
      {"an animation that adds a handler", open + "<rect><set attributeName=\"onclick\" to=\"alert(1)\"/></rect></svg>", false},
      {"markup of another namespace", open + "<g><div xmlns=\"http://www.w3.org/1999/xhtml\">x</div></g></svg>", false},
      {"a root of another namespace", R"svg(<svg xmlns="http://www.w3.org/1999/xhtml"><script>alert(1)</script></svg>)svg", false},
      {"an element icons do not need", open + "<switch><rect/></switch></svg>", false},
      {"an attribute icons do not need", open + "<rect formaction=\"x\"/></svg>", false},
      {"an image, even a local one", open + "<image href=\"#a\"/></svg>", false},
      {"a filter that fetches an image", open + "<filter><feImage href=\"#a\"/></filter></svg>", false},
      {"a document type without entities", "<!DOCTYPE svg>" + open + "</svg>", false},
      {"a prefix bound to nothing", "<svg><use xlink:href=\"#a\"/></svg>", false},
      {"broken XML", open + "<rect></svg>", false},
      {"a typical icon", open + R"svg(<title>Star</title><defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#fc0"/><stop offset="1" stop-color="#f80"/></linearGradient><clipPath id="c"><circle cx="12" cy="12" r="10"/></clipPath></defs><g clip-path="url(#c)" fill="url(#g)" stroke="#333" stroke-width="1.5"><path d="M12 2l3 7h7l-6 4 2 7-6-4-6 4 2-7-6-4h7z"/><use xlink:href="#g"/></g></svg>)svg", true},
      {"a drawing program's own notes", R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:cc="http://creativecommons.org/ns#" sodipodi:docname="star.svg"><metadata><rdf:RDF><cc:Work rdf:about=""/></rdf:RDF></metadata><sodipodi:namedview pagecolor="#fff"/><g inkscape:label="Layer 1" inkscape:groupmode="layer"><rect width="4" height="4"/></g></svg>)svg", true},
      {"a local style sheet", open + "<style><![CDATA[ .a { fill: url(#g); } ]]></style><rect class=\"a\"/></svg>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(suite::svg_problem(c.svg).empty(), c.safe) << suite::svg_problem(c.svg);
  }
}

// The eight-byte PNG signature and 40 zero bytes, 48 bytes in all. It is no picture that could be
// drawn, yet the tests expect it to be accepted, so a stricter check of the contents would need a
// real image here.
const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0');

// Goes through the refusals first, each with its own error code, and then follows one good image
// through upload, both forms of download and the list.
TEST(Icons, UploadsAreCheckedAndServed) {
  TestServer s;
  Api ada = Api::device(s, "ada");
  // The two large rows are only just too large: the SVG has 262155 bytes against 262144, the PNG
  // 48 more than 1048576. The SVG is still far below the limit for other images, so it also shows
  // that SVGs have a lower one of their own.
  struct Case {
    const char* what;
    std::string filename, bytes, code;
  } cases[] = {
      {"an unknown type", "notes.txt", "hello", "iconFormat"},
      {"bytes that are not the named type", "fake.png", "GIF89a......", "iconData"},
      {"an empty file", "empty.png", "", "iconData"},
      {"an SVG over 256 KiB", "big.svg", "<svg>" + std::string(262144, ' ') + "</svg>", "iconTooLarge"},
      {"an image over 1 MiB", "big.png", PNG + std::string(1048576, '\0'), "iconTooLarge"},
      {"an SVG with a script", "bad.svg", "<svg><script>x()</script></svg>", "iconUnsafe"},
      {"an SVG with a handler after a slash", "slash.svg", "<svg/onload=alert(1)>", "iconUnsafe"},
      {"an SVG with a link after a slash", "link.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg"><a/href="javascript:alert(1)"><rect/></a></svg>)svg", "iconUnsafe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The bytes travel as base64 because JSON text has to be valid UTF-8, which the first byte of
    // a PNG is not.
    auto a = ada.post("icons/", {{"filename", c.filename}, {"data", suite::base64_encode(c.bytes)}});
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body["error"]["code"], c.code);
  }
  auto up = ada.post("icons/", {{"filename", "dot.png"}, {"data", suite::base64_encode(PNG)}});
  ASSERT_EQ(up.status, 201) << up.text;
  const std::string id = up.body["iconId"];
  EXPECT_NE(up.body["url"].get<std::string>().find("/pellam/icons/" + id), std::string::npos);
  // The same address answers in two forms: JSON with the bytes as base64 when the query asks for
  // it, otherwise the bytes themselves under the image's own content type.
  auto b64 = ada.get("icons/" + id + "/?encoding=base64");
  EXPECT_EQ(b64.body["contentType"], "image/png");
  EXPECT_EQ(b64.body["data"], suite::base64_encode(PNG));
  auto raw = ada.get("icons/" + id + "/");
  EXPECT_EQ(raw.text, PNG);
  EXPECT_EQ(raw.header("Content-Type"), "image/png");
  // The first entry is enough to look at, since this is the only upload the server should have
  // accepted.
  EXPECT_EQ(ada.get("icons/").body["icons"][0]["iconId"], id);
}

// One browser profile, two accounts in turn: the second must never be shown the first one's
// private image from the browser's cache, so an image is revalidated every time it is shown.
TEST(Icons, AnImageIsRevalidatedForWhoeverAsksNext) {
  TestServer s;
  Api ada = Api::web(s, "ada"), ben = Api::web(s, "ben");
  const std::string id = ada.post("icons/", {{"filename", "dot.png"}, {"data", suite::base64_encode(PNG)}}).body["iconId"];
  auto first = ada.get("icons/" + id + "/");
  ASSERT_EQ(first.status, 200);
  const std::string cache = first.header("Cache-Control"), tag = first.header("ETag");
  EXPECT_NE(cache.find("private"), std::string::npos) << cache;
  // With no-cache a browser may store the image but must ask the server before showing it again. A
  // max-age or immutable would let it skip that question while the image counts as fresh, so both
  // must be absent.
  EXPECT_NE(cache.find("no-cache"), std::string::npos) << cache;
  EXPECT_EQ(cache.find("immutable"), std::string::npos) << cache;
  EXPECT_EQ(cache.find("max-age"), std::string::npos) << cache;
  ASSERT_FALSE(tag.empty());

  // The image has not changed, so its owner gets a 304 without a body and the browser shows its
  // stored copy.
  auto unchanged = ada.get("icons/" + id + "/", {{"If-None-Match", tag}});
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_TRUE(unchanged.text.empty());
  // Access has to be decided before the tag is compared. If a matching tag came first, Ben would
  // get a 304 and his browser would show Ada's image from the cache.
  EXPECT_EQ(ben.get("icons/" + id + "/", {{"If-None-Match", tag}}).status, 404)
      << "the tag a browser kept proves nothing about the next account";
  // A tag that does not match brings the whole image again, not an error.
  EXPECT_EQ(ada.get("icons/" + id + "/", {{"If-None-Match", "\"other\""}}).text, PNG);
}

// An image can be removed only by its uploader, and only once no task shows it. The steps build on
// each other: the refusals need the task to be using the image, and the removal needs it to have
// let go.
TEST(Icons, RemovingAnImage) {
  TestServer s;
  Api ada = Api::device(s, "ada"), ben = Api::device(s, "ben");
  const std::string id = ada.post("icons/", {{"filename", "dot.png"}, {"data", suite::base64_encode(PNG)}}).body["iconId"];
  const std::string board = ada.board("Icons");
  const auto task = ada.item(board, {{"iconId", id}});
  EXPECT_EQ(ada.find(board, task["itemId"])["icon"]["kind"], "image");

  EXPECT_EQ(ben.del("icons/" + id + "/").status, 403);
  auto in_use = ada.del("icons/" + id + "/");
  EXPECT_EQ(in_use.status, 409);
  EXPECT_EQ(in_use.body["error"]["code"], "iconInUse");
  // Naming a built-in icon is enough to let go of the image; iconId need not be cleared as well.
  // The next check compares the whole icon object, so a leftover iconId in it would fail.
  ada.patch("items/" + task["itemId"].get<std::string>() + "/", {{"changes", {{"iconName", "star"}}}});
  EXPECT_EQ(ada.find(board, task["itemId"])["icon"], json({{"kind", "builtin"}, {"name", "star"}}));
  EXPECT_EQ(ada.del("icons/" + id + "/").status, 204);
  // The image is gone, so a second removal finds nothing and answers 404 rather than 204 again.
  EXPECT_EQ(ada.del("icons/" + id + "/").status, 404);
}

// A change may carry both icon fields, one with a value and the other null. Applied one after the
// other, the null could wipe out the icon just set, so the two have to be read together.
TEST(Icons, AChangeNamesOneIconWhateverTheOrderOfItsFields) {
  TestServer s;
  Api ada = Api::device(s, "ada");
  const std::string first = ada.post("icons/", {{"filename", "a.png"}, {"data", suite::base64_encode(PNG)}}).body["iconId"];
  const std::string second = ada.post("icons/", {{"filename", "b.png"}, {"data", suite::base64_encode(PNG)}}).body["iconId"];
  const std::string board = ada.board("Icons");
  const std::string task = ada.item(board, {{"iconId", first}})["itemId"];
  const json image = {{"kind", "image"}, {"iconId", second}, {"url", "/api/pellam/icons/" + second + "/"}};
  // The rows run in this order on one task, each starting from the icon the row before it left.
  // The third, for example, replaces the built-in star although it does not mention iconName. The
  // last row must leave the task without an icon, because the check after the loop counts on that.
  struct Case {
    const char* what;
    json changes, icon;
  } cases[] = {
      {"another image, the built-in one cleared", {{"iconId", second}, {"iconName", nullptr}}, image},
      {"a built-in one, the image cleared", {{"iconId", nullptr}, {"iconName", "star"}}, {{"kind", "builtin"}, {"name", "star"}}},
      {"back to an image alone", {{"iconId", second}}, image},
      {"both cleared", {{"iconId", nullptr}, {"iconName", nullptr}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = ada.patch("items/" + task + "/", {{"changes", c.changes}});
    ASSERT_EQ(a.status, 200) << a.text;
    EXPECT_EQ(a.body["item"]["icon"], c.icon);
  }
  // Two icons at once are refused outright, with neither preferred. The task still has no icon
  // afterwards, so nothing of the refused change was kept.
  auto both = ada.patch("items/" + task + "/", {{"changes", {{"iconId", first}, {"iconName", "star"}}}});
  EXPECT_EQ(both.status, 400);
  EXPECT_TRUE(ada.find(board, task)["icon"].is_null());
}

TEST(Icons, ALongFileNameKeepsItsTypeAndWholeCharacters) {
  TestServer s;
  Api ada = Api::device(s, "ada");
  std::string name;
  // With the ending the name has 254 characters in 504 bytes. Cut to 200 characters it keeps 400
  // bytes, so a limit counted in bytes would give a different result.
  for (int i = 0; i < 250; ++i) name += "\xC3\xA9";  // two bytes each
  auto up = ada.post("icons/", {{"filename", name + ".png"}, {"data", suite::base64_encode(PNG)}});
  ASSERT_EQ(up.status, 201) << up.text;
  // The cut removes ".png", so the type has to be taken from the full name before it is shortened.
  EXPECT_EQ(up.body["contentType"], "image/png");
  EXPECT_EQ(up.body["filename"], name.substr(0, 400)) << "cut to 200 whole characters";
  // A name cut in the middle of a character would not be valid UTF-8, which JSON cannot carry, so
  // the list is read back as well.
  auto listed = ada.get("icons/");
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(listed.body["icons"][0]["filename"], up.body["filename"]);
}

// Every image is put on a task as soon as it is uploaded, so all hundred are in use when the next
// upload is tried.
TEST(Icons, AHundredImagesInUseIsTheLimit) {
  TestServer s;
  Api ada = Api::device(s, "ada");
  const std::string board = ada.board("Many icons");
  const std::string category = ada.first_category(board);
  auto upload = [&] { return ada.post("icons/", {{"filename", "dot.png"}, {"data", suite::base64_encode(PNG)}}); };
  std::string last_task;
  for (int i = 0; i < 100; ++i) {
    auto up = upload();
    // Stops at the first refusal, since the next line needs the id from the answer.
    ASSERT_EQ(up.status, 201) << i;
    last_task = ada.item(board, {{"categoryId", category}, {"iconId", up.body["iconId"]}})["itemId"];
  }
  auto refused = upload();
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body["error"]["code"], "iconLimit");
  // Freeing one image makes room again.
  ada.patch("items/" + last_task + "/", {{"changes", {{"iconId", nullptr}}}});
  // The image was only taken off its task, not deleted, and yet there is room again: an image no
  // task shows does not hold a place against the limit.
  EXPECT_EQ(upload().status, 201);
}

// Seeing and using are separate rights. Ben may see Ada's image while a board he belongs to shows
// it, but may not put it on a task himself, not even on that board.
TEST(Icons, SeenByItsUploaderAndTheBoardsShowingItAndUsedOnlyByItsUploader) {
  TestServer s;
  // The order matters: the membership row written below takes Ben to be account 2, the second one
  // set up here.
  Api ada = Api::device(s, "ada"), ben = Api::device(s, "ben");
  const std::string id = ada.post("icons/", {{"filename", "dot.png"}, {"data", suite::base64_encode(PNG)}}).body["iconId"];
  const std::string adas = ada.board("Ada's board");
  const std::string shared = ada.board("Shared board");
  const std::string bens = ben.board("Ben's board");
  const std::string bens_task = ben.item(bens, {})["itemId"];
  // Asks for both forms of the image and expects the same status, so that neither form shows what
  // the other hides.
  auto ben_sees = [&] {
    const int raw = ben.get("icons/" + id + "/").status;
    EXPECT_EQ(ben.get("icons/" + id + "/?encoding=base64").status, raw);
    return raw == 200;
  };

  EXPECT_FALSE(ben_sees()) << "an image no task of his boards shows";
  // Ben joins the shared board; the image is still on no task there.
  SqliteFile(s.db_path()).exec("INSERT INTO board_members (board_id, account_id, role) VALUES (" +
                               shared + ", 2, 'member')");
  const std::string task = ada.item(shared, {{"iconId", id}})["itemId"];
  // A second use on a board Ben does not belong to. It stays until the end, where it shows that
  // being in use somewhere is not enough for Ben to see the image.
  const std::string hidden = ada.item(adas, {{"iconId", id}})["itemId"];
  EXPECT_TRUE(ben_sees()) << "a task on a board he belongs to shows it";
  EXPECT_EQ(ben.find(shared, task)["icon"]["iconId"], id);

  // Ben can see the image by now, so these refusals are about using it. They cover creating and
  // changing a task, on his own board and on the shared one.
  struct Use {
    const char* what;
    std::string method, path;
    json body;
  } uses[] = {
      {"a new task of his", "POST", "items/", {{"boardId", bens}, {"categoryId", ben.first_category(bens)}, {"titleMarkdown", "Mine"}, {"iconId", id}}},
      {"his own task", "PATCH", "items/" + bens_task + "/", {{"changes", {{"iconId", id}}}}},
      {"a new task on the shared board", "POST", "items/", {{"boardId", shared}, {"categoryId", ben.first_category(shared)}, {"titleMarkdown", "Also"}, {"iconId", id}}},
  };
  for (const auto& u : uses) {
    SCOPED_TRACE(u.what);
    auto a = ben.send(u.method, u.path, u.body, {});
    EXPECT_EQ(a.status, 400) << a.text;
    // The answer names the field at fault as a key of its own, unlike the uploads above, which
    // answer with an error code.
    EXPECT_TRUE(a.body.contains("iconId")) << a.text;
  }
  EXPECT_TRUE(ben.find(bens, bens_task)["icon"].is_null());
  // Only Ada's task is there, so the refused request did not leave a task without an icon behind.
  EXPECT_EQ(ben.items(shared).size(), 1u);

  // Editing a task that shows Ada's image is no new use of it.
  auto kept = ben.patch("items/" + task + "/", {{"changes", {{"titleMarkdown", "Renamed"}, {"iconId", id}}}});
  EXPECT_EQ(kept.status, 200) << kept.text;

  // Once the shared task shows another icon, the image is Ada's alone again.
  ASSERT_EQ(ada.patch("items/" + task + "/", {{"changes", {{"iconName", "star"}}}}).status, 200);
  EXPECT_FALSE(ben_sees());
  EXPECT_EQ(ada.get("icons/" + id + "/").status, 200);
  EXPECT_EQ(ada.find(adas, hidden)["icon"]["iconId"], id);
}

}  // namespace
