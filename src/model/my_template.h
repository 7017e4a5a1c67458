#pragma once
// The user's canvas templates, read once at start-up from "my_templates.json" in the projects
// root. The application never writes that file.

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json_coding.h"
#include "base/uuid.h"
#include "model/aspect_layout.h"

namespace zv {

struct MyTemplate {
    // A sticker kept in a template: the OverlayLayer fields of the same names, without
    // identity or times.
    struct StickerSnap {
        std::string kind;
        std::string content;
        double fx = 0;
        double fy = 0;
        double sizePct = 0;

        bool operator==(const StickerSnap&) const = default;
    };

    Uuid id;
    std::string name;
    std::string aspect;    // a canvasAspect value
    AspectLayout layout;
    std::string subStyle;
    std::string subFont;
    std::string subColor;
    double subStroke = 0;
    std::vector<StickerSnap> stickers;

    bool operator==(const MyTemplate&) const = default;
};

bool readJson(const Json& json, MyTemplate::StickerSnap& out, std::string& error);
OrderedJson toJson(const MyTemplate::StickerSnap& sticker);
bool readJson(const Json& json, MyTemplate& out, std::string& error);
OrderedJson toJson(const MyTemplate& templ);

Result<std::vector<MyTemplate>> readMyTemplatesFile(const std::filesystem::path& projectsRoot);
// Any failure gives no templates.
std::vector<MyTemplate> loadMyTemplates(const std::filesystem::path& projectsRoot);

}  // namespace zv
