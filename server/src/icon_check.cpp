#include "server/src/icon_check.h"

#include "server/src/util.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <memory>
#include <set>

namespace suite {
namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool starts_with(std::string_view s, std::string_view head) {
  return s.substr(0, head.size()) == head;
}

constexpr const char* SCRIPT = "That SVG holds a script, which is not allowed in an icon.";
constexpr const char* HANDLER = "That SVG holds an event handler, which is not allowed in an icon.";
constexpr const char* OUTSIDE = "That SVG refers to something outside itself, which is not allowed in an icon.";
constexpr const char* HIDDEN = "That SVG holds code or hidden references, which are not allowed in an icon.";
constexpr const char* UNKNOWN =
    "That SVG uses a part that icons do not need, so it cannot be shown safely. Save it as a plain SVG or a PNG.";
constexpr const char* UNREADABLE = "That SVG could not be read as XML.";

constexpr std::string_view SVG_NS = "http://www.w3.org/2000/svg";
constexpr std::string_view XLINK_NS = "http://www.w3.org/1999/xlink";
constexpr std::string_view XML_NS = "http://www.w3.org/XML/1998/namespace";

// What drawing programs keep beside the drawing. Browsers give elements and attributes of
// these namespaces no meaning at all, so they can do nothing.
bool editor_namespace(std::string_view ns) {
  return ns == "http://www.inkscape.org/namespaces/inkscape" ||
         ns == "http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" ||
         ns == "http://www.w3.org/1999/02/22-rdf-syntax-ns#" || ns == "http://creativecommons.org/ns#" ||
         ns == "http://purl.org/dc/elements/1.1/";
}

// The elements an icon is drawn with. Left out on purpose: script, foreignObject, a, image,
// feImage, iframe and anything else that runs code, shows other markup or fetches a document.
const std::set<std::string, std::less<>> ELEMENTS = {
    "svg", "g", "defs", "symbol", "use", "title", "desc", "metadata", "style",
    "path", "circle", "ellipse", "rect", "line", "polyline", "polygon", "text", "tspan",
    "linearGradient", "radialGradient", "stop", "clipPath", "mask", "pattern", "marker",
    "animate", "animateTransform", "set",
    "filter", "feBlend", "feColorMatrix", "feComponentTransfer", "feComposite", "feDropShadow",
    "feFlood", "feFuncA", "feFuncB", "feFuncG", "feFuncR", "feGaussianBlur", "feMerge",
    "feMergeNode", "feMorphology", "feOffset", "feTurbulence", "feDisplacementMap",
    "feConvolveMatrix", "feTile", "feDiffuseLighting", "feSpecularLighting", "feDistantLight",
    "fePointLight", "feSpotLight"};

// Their attributes without a namespace: geometry, presentation and animation timing. No "on…"
// name is here, and "href" is checked on its own.
const std::set<std::string, std::less<>> ATTRIBUTES = {
    "id", "class", "style", "lang", "version", "baseProfile", "width", "height", "viewBox",
    "preserveAspectRatio", "x", "y", "cx", "cy", "r", "rx", "ry", "fx", "fy", "fr", "x1", "y1",
    "x2", "y2", "d", "points", "pathLength", "transform", "href", "dx", "dy", "rotate",
    "textLength", "lengthAdjust", "gradientUnits", "gradientTransform", "spreadMethod", "offset",
    "clipPathUnits", "maskUnits", "maskContentUnits", "patternUnits", "patternContentUnits",
    "patternTransform", "markerWidth", "markerHeight", "markerUnits", "refX", "refY", "orient",
    "filterUnits", "primitiveUnits", "in", "in2", "result", "stdDeviation", "type", "values",
    "mode", "operator", "k1", "k2", "k3", "k4", "tableValues", "slope", "intercept", "amplitude",
    "exponent", "radius", "scale", "xChannelSelector", "yChannelSelector", "baseFrequency",
    "numOctaves", "seed", "stitchTiles", "order", "kernelMatrix", "divisor", "bias", "targetX",
    "targetY", "edgeMode", "preserveAlpha", "surfaceScale", "diffuseConstant", "specularConstant",
    "specularExponent", "kernelUnitLength", "azimuth", "elevation", "z", "pointsAtX", "pointsAtY",
    "pointsAtZ", "limitingConeAngle",
    "fill", "fill-opacity", "fill-rule", "stroke", "stroke-width", "stroke-linecap",
    "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray", "stroke-dashoffset",
    "stroke-opacity", "opacity", "color", "display", "visibility", "overflow", "clip", "clip-path",
    "clip-rule", "mask", "filter", "stop-color", "stop-opacity", "flood-color", "flood-opacity",
    "lighting-color", "vector-effect", "shape-rendering", "text-rendering", "image-rendering",
    "color-interpolation", "color-interpolation-filters", "color-rendering", "paint-order",
    "mix-blend-mode", "isolation", "enable-background", "marker-start", "marker-mid",
    "marker-end", "font", "font-family", "font-size", "font-size-adjust", "font-stretch",
    "font-style", "font-variant", "font-weight", "text-anchor", "dominant-baseline",
    "alignment-baseline", "baseline-shift", "letter-spacing", "word-spacing", "text-decoration",
    "writing-mode", "direction", "unicode-bidi", "transform-origin",
    "attributeName", "attributeType", "begin", "dur", "end", "min", "max", "restart",
    "repeatCount", "repeatDur", "calcMode", "keyTimes", "keySplines", "from", "to", "by",
    "additive", "accumulate"};

std::string text_of(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Why style text (a style element, a style attribute, any presentation value) could reach
// outside the icon, or "". Entities and character references are already resolved by the parser.
const char* css_problem(const std::string& text) {
  const std::string s = lower(text);
  if (s.find("javascript:") != std::string::npos || s.find("expression(") != std::string::npos) return HIDDEN;
  // A CSS escape could spell "@import" or "url(" so that no search finds it; icons need none.
  if (s.find('\\') != std::string::npos) return "That SVG holds escaped text, which is not allowed in an icon.";
  // image-set() takes a bare string as an address, and @import a whole style sheet.
  if (s.find("@import") != std::string::npos || s.find("image-set(") != std::string::npos) return OUTSIDE;
  // url(...) may only point inside the document.
  std::size_t at = 0;
  while ((at = s.find("url(", at)) != std::string::npos) {
    auto v = at + 4;
    while (v < s.size() && (std::isspace(static_cast<unsigned char>(s[v])) || s[v] == '"' || s[v] == '\'')) ++v;
    if (v >= s.size() || s[v] != '#') return OUTSIDE;
    at = v;
  }
  return nullptr;
}

bool local_reference(const std::string& value) {
  const std::string v = trim(value);
  return !v.empty() && v[0] == '#';
}

const char* attribute_problem(std::string_view element_ns, const xmlAttr* a) {
  const std::string name = text_of(a->name);
  const std::string value = [&] {
    xmlChar* v = xmlNodeListGetString(a->doc, a->children, 1);
    std::string out = text_of(v);
    xmlFree(v);
    return out;
  }();
  if (lower(name).rfind("on", 0) == 0) return HANDLER;
  const std::string_view ns = a->ns ? reinterpret_cast<const char*>(a->ns->href) : "";
  if (ns == XLINK_NS) {
    if (name != "href" && name != "title") return UNKNOWN;
  } else if (ns == XML_NS) {
    if (name != "space" && name != "lang") return UNKNOWN;
  } else if (!ns.empty()) {
    if (!editor_namespace(ns)) return UNKNOWN;
  } else if (!editor_namespace(element_ns) && !ATTRIBUTES.count(name)) {
    return UNKNOWN;
  }
  if (name == "href" && !local_reference(value)) return OUTSIDE;
  // An animation may set only what the element itself could carry, and never a link, which
  // it could point anywhere after this check has looked at it.
  if (name == "attributeName") {
    std::string target = trim(value);
    if (const auto colon = target.rfind(':'); colon != std::string::npos) target.erase(0, colon + 1);
    if (lower(target).rfind("on", 0) == 0) return HANDLER;
    if (target == "href" || !ATTRIBUTES.count(target)) return OUTSIDE;
  }
  return css_problem(value);
}

const char* element_problem(const xmlNode* root) {
  for (const xmlNode* n = root; n; n = n->next) {
    switch (n->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
        continue;
      case XML_ELEMENT_NODE:
        break;
      case XML_ENTITY_REF_NODE:
      case XML_ENTITY_NODE:
      case XML_ENTITY_DECL:
      case XML_DTD_NODE:
        return HIDDEN;
      default:
        // Processing instructions included: <?xml-stylesheet?> fetches a style sheet.
        return UNKNOWN;
    }
    const std::string name = text_of(n->name);
    const std::string_view ns = n->ns ? reinterpret_cast<const char*>(n->ns->href) : "";
    const bool editor = editor_namespace(ns);
    // A document without the SVG namespace is plain XML to a browser, which draws none of it;
    // its names are held to the same list all the same.
    if (!editor && ns != SVG_NS && !ns.empty()) return lower(name) == "script" ? SCRIPT : OUTSIDE;
    if (!editor && !ELEMENTS.count(name)) {
      const std::string l = lower(name);
      if (l == "script" || l == "handler" || l == "listener") return SCRIPT;
      if (l == "foreignobject" || l == "iframe" || l == "embed" || l == "object" || l == "image" ||
          l == "feimage" || l == "a")
        return OUTSIDE;
      return UNKNOWN;
    }
    for (const xmlAttr* a = n->properties; a; a = a->next)
      if (const char* why = attribute_problem(ns, a)) return why;
    if (name == "style" && !editor) {
      xmlChar* css = xmlNodeGetContent(n);
      const char* why = css_problem(text_of(css));
      xmlFree(css);
      if (why) return why;
    }
    if (const char* why = element_problem(n->children)) return why;
  }
  return nullptr;
}

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ContextFree {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether a tag holds white space, "on", a name and "=", even inside a quoted value: a parser
// of another mind (or a later edit of this one) must never find a handler where this check
// saw only a value, and no icon writes that spelling.
bool spells_a_handler(const std::string& lowered) {
  bool in_tag = false;
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    if (lowered[i] == '<') in_tag = true;
    if (lowered[i] == '>') in_tag = false;
    if (!in_tag || !xml_space(lowered[i]) || lowered.compare(i + 1, 2, "on") != 0) continue;
    std::size_t j = i + 3;
    while (j < lowered.size() && (std::isalnum(static_cast<unsigned char>(lowered[j])) || lowered[j] == '-' ||
                                  lowered[j] == '_' || lowered[j] == ':' || lowered[j] == '.')) {
      ++j;
    }
    while (j < lowered.size() && xml_space(lowered[j])) ++j;
    if (j < lowered.size() && lowered[j] == '=') return true;
  }
  return false;
}

}  // namespace

std::string icon_type_for(std::string_view filename) {
  const std::string n = lower(filename);
  if (ends_with(n, ".png")) return "image/png";
  if (ends_with(n, ".jpg") || ends_with(n, ".jpeg")) return "image/jpeg";
  if (ends_with(n, ".svg")) return "image/svg+xml";
  if (ends_with(n, ".webp")) return "image/webp";
  if (ends_with(n, ".gif")) return "image/gif";
  if (ends_with(n, ".ico")) return "image/x-icon";
  return {};
}

bool icon_bytes_match(std::string_view type, std::string_view b) {
  if (type == "image/png") return starts_with(b, "\x89PNG\r\n\x1a\n");
  if (type == "image/jpeg") return starts_with(b, "\xFF\xD8\xFF");
  if (type == "image/gif") return starts_with(b, "GIF87a") || starts_with(b, "GIF89a");
  if (type == "image/webp") return b.size() >= 12 && starts_with(b, "RIFF") && b.substr(8, 4) == "WEBP";
  if (type == "image/x-icon") return starts_with(b, std::string_view("\0\0\1\0", 4));
  if (type == "image/svg+xml") return lower(b).find("<svg") != std::string::npos;
  return false;
}

std::string svg_problem(std::string_view svg) {
  static const bool ready = [] {
    xmlInitParser();  // once, before threads parse at the same time
    // Nothing an icon names is ever fetched, whatever the parser's options.
    xmlSetExternalEntityLoader([](const char*, const char*, xmlParserCtxtPtr) -> xmlParserInputPtr {
      return nullptr;
    });
    return true;
  }();
  (void)ready;
  // The parser stops reading at a NUL byte and calls what came before a whole document, while
  // the bytes after it would go unchecked. XML allows no NUL anywhere.
  if (svg.find('\0') != std::string_view::npos) return UNREADABLE;
  // Icons never need these spellings, not even in text, and refusing them whole keeps the
  // check from depending on where in the document a browser might read them.
  std::string lowered(svg);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered.find("javascript:") != std::string::npos || lowered.find("<script") != std::string::npos) return HIDDEN;
  if (spells_a_handler(lowered)) return HIDDEN;
  std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) return UNREADABLE;
  // No network, no external subset, no entity substitution: the parser reads the bytes given
  // and nothing else. Errors are answered, not printed.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlCtxtReadMemory(ctxt.get(), svg.data(), static_cast<int>(svg.size()), nullptr, nullptr, options));
  // A prefix that names no namespace leaves a name that no browser would read the same way.
  if (!doc || !ctxt->wellFormed || !ctxt->nsWellFormed) return UNREADABLE;
  // A document type may declare entities that hide text from this check, or fetch another file.
  if (doc->intSubset || doc->extSubset) return HIDDEN;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || text_of(root->name) != "svg") return UNREADABLE;
  if (const char* why = element_problem(doc->children)) return why;
  return {};
}

}  // namespace suite
