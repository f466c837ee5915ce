/*
 * Plays the credits screen. Init finds the image timetable and the line list, each in the
 * language's credits folder first. It loads every timetable picture and stacks the lines into one
 * column. Update cross-fades from the current picture to the next as the timetable's times come
 * near. It scrolls the column by the time elapsed since Restart, and closes the screen on the
 * "END" record or on the cancel, menu or action key. Restart sets the start time that both the
 * timetable and the scrolling count from.
 */
#include "Game/screens/Credits.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "Common/Keywick/Input.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/core/eng_interface.h"
#include "framework/LogFile.h"

namespace {

bool JustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

// "credits/<code>" in lower case, or "credits" for a language without a code.
std::string LanguageFolder() {
    // The whole path is lowercased, so a code "EN" gives "credits/en".
    const TLanguage* language = gMenuBase ? GetLanguageEntry(gMenuBase->GetLanguage()) : nullptr;
    std::string folder = "credits";
    if (language && language->code && *language->code) folder += std::string("/") + language->code;
    std::transform(folder.begin(), folder.end(), folder.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return folder;
}

bool Inside(const TFileEntry& entry, const std::string& folder) {
    // Both sides are wrapped in slashes so "credits/en" does not match "credits/eng"; the
    // directory "data/credits/en" becomes "/data/credits/en/", which matches.
    return ("/" + entry.directory + "/").find("/" + folder + "/") != std::string::npos;
}

std::string ReadText(Handle file) {
    std::unique_ptr<char[]> bytes;
    // A failed or empty read gives empty text, which adds no records.
    const int length = LoadFileIntoMemory(file, bytes, false);
    return length > 0 ? std::string(bytes.get(), size_t(length)) : std::string();
}

}  // namespace

CDVCredits::CDVCredits() : CWindow("credits.mnu") {}

Handle CDVCredits::FindCreditsFile(const std::string& file) {
    CDirLoader* loader = ei.dirLoader;
    if (!loader) return Handle{};
    const std::string folder = LanguageFolder();
    // The preference lasts for this one lookup only, so other lookups are not steered into the
    // credits folders.
    loader->AddPreferredDirectory(folder);
    Handle found = loader->FindFile(file);
    loader->RemovePreferredDirectory(folder);
    // A hit outside the language folder means it has no copy of this file, so a second search
    // prefers the plain "credits" folder and its result replaces the first.
    if (found.Valid() && !Inside(loader->Entry(found), folder)) {
        loader->AddPreferredDirectory("credits");
        found = loader->FindFile(file);
        loader->RemovePreferredDirectory("credits");
    }
    return found;
}

int CDVCredits::Init() {
    const Handle imagesFile = FindCreditsFile("creditsImages.cfg");
    const Handle linesFile = FindCreditsFile("credits.cfg");
    for (const auto& [file, name] : {std::pair{imagesFile, "creditsImages.cfg"}, std::pair{linesFile, "credits.cfg"}}) {
        // If either file is missing, Init logs the error and returns 1 before clearing anything.
        if (file.Valid()) continue;
        if (gLog) gLog->LogError("nevieme najst %s\n", name);
        return 1;
    }
    // Cleared so a repeated Init does not append to the previous tables.
    timetable.clear();
    images.clear();
    lines.clear();
    imageLines.clear();
    ReadTimetable(ReadText(imagesFile));
    ReadLines(ReadText(linesFile));
    // An object to hold the focus, so that the window takes keys.
    AddDynamic(std::make_unique<menu::CButton>("", 0, 0, nullptr, 0, nullptr));
    imageStart = 0.0f;
    CWindow::Init();
    return 0;
}

void CDVCredits::ReadTimetable(const std::string& text) {
    std::istringstream in(text);
    TImage record;
    // Each record is a time and a picture name separated by whitespace; reading stops at the first
    // pair that fails, and each picture loads right away.
    while (in >> record.time >> record.name) {
        timetable.push_back(record);
        auto picture = std::make_unique<CTexture>(record.name);
        picture->Load();
        images.push_back(std::move(picture));
    }
}

void CDVCredits::ReadLines(const std::string& text) {
    std::istringstream in(text);
    in >> scrollSpeed >> textX;
    float fadeValue = 0.0f;
    if (in >> fadeValue)
        fade = fadeValue;
    else
        in.clear();
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return that files with CRLF line ends leave.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string kind, value;
        words >> kind >> value;
        auto object = std::make_unique<CStaticObject>("", 0, 0, 0);
        object->text.centred = true;
        const bool image = kind == "I";
        if (image) object->texture.SetName(value);
        object->Init();
        if (kind == "ID")
            object->SetText(gMenuBase ? gMenuBase->GetText(value) : value);
        else if (!image)
            object->SetText(line);
        // Centres the picture by moving it left by half its width.
        if (image) object->SetPosition(-object->texture.sourceSize[0] / 2, 0);
        // Each line sits below the previous one, stepped by the previous picture's height or text
        // height.
        PlaceLine(*object, lines.empty() ? nullptr : lines.back().get(), !imageLines.empty() && imageLines.back());
        lines.push_back(std::move(object));
        imageLines.push_back(image);
    }
}

void CDVCredits::PlaceLine(CStaticObject& line, CStaticObject* previous, bool previousIsImage) {
    if (!previous) return;
    const int step = previousIsImage ? previous->texture.sourceSize[1] : previous->text.GetHeight();
    line.SetPosition(line.GetPosition().x, previous->GetPosition().y + step);
}

void CDVCredits::Restart() {
    startTime = ei.timer.GetElapsed();
    imageIndex = 0;
    imageStart = 0.0f;
    textY = kStartY;
}

void CDVCredits::Update(int originX, int originY) {
    const double t = (ei.timer.GetElapsed() - startTime) - imageStart;
    double fadeFactor = 0.0;
    if (imageIndex < int(timetable.size())) {
        const TImage& record = timetable[size_t(imageIndex)];
        if (record.time < t) {
            if (record.name == "END") {
                OnBack();
                return;
            }
            texture.SetName(record.name);
            texture.Load();
            ++imageIndex;
            if (imageIndex < int(timetable.size())) imageStart = float(timetable[size_t(imageIndex)].time);
        } else if (t > record.time - fade) {
            // The factor rises from 0 to 1 over the last fade seconds before the record's time;
            // with fade 2 and time 10, t = 9 gives 0.5.
            fadeFactor = (t - (record.time - fade)) / fade;
        }
    }
    texture.SetTransparency(fadeFactor);
    texture.Render(0, 0);
    // Pictures were loaded in timetable order, so this is the picture of the record still awaited.
    if (imageIndex < int(images.size())) {
        CTexture& next = *images[size_t(imageIndex)];
        next.SetTransparency(1.0 - fadeFactor);
        next.Render(0, 0);
    }
    // The speed is read as pixels a frame at kFramesPerSecond and the column
    // placed by the time since the start, so that it keeps pace with the
    // timetable whatever the frame rate.
    textY = kStartY - scrollSpeed * kFramesPerSecond * (ei.timer.GetElapsed() - startTime);
    for (const auto& line : lines) line->Render(int(textX), int(textY));
    const KeyProfile& keys = MenuKeys();
    // Any of the three keys closes the screen, just as the "END" record does.
    if (JustPressed(keys.GetCancelKey()) || JustPressed(keys.GetMenuKey()) || JustPressed(keys.GetActionKey())) {
        OnBack();
        return;
    }
    CWindow::Update(originX, originY);
}
