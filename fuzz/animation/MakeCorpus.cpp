// Writes the seed inputs of the animation fuzz target into the folder named on
// the command line: animations of every controller type and a damaged one.
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine3D/kinetics/Animation.h"

namespace {

// Opens in binary mode, replacing any earlier file; the temporary stream closes at the end of the
// statement.
void Write(const std::filesystem::path& dir, const char* name, const std::vector<char>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Allocated here and freed only by DeleteTree on the root at the end of main.
CAnimNode* Node(const char* name, CControler* c) {
    auto* n = new CAnimNode(name);
    n->SetControler(c);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    // Three keys each, all with one rotation; positions run 0, 1, 2 along x in track and along y
    // in scaled.
    auto* track = new CControler_RotPos_Sampled;
    auto* scaled = new CControler_RotPosScale_Sampled;
    for (int i = 0; i < 3; ++i) {
        TRotPosData k{{0, 0, 0, 1}, {float(i), 0, 0}};
        track->AddData(k);
        TRotPosScaleData s{{0, 0, 0, 1}, {0, float(i), 0}, {{1, 1, 1}, {0, 0, 0, 1}}};
        scaled->AddData(s);
    }
    // Five nodes, one per controller type used here, with head two levels down and an empty slot
    // among the root's children.
    CAnimNode* root = Node("hips", track);
    CAnimNode* spine = Node("spine", new CControler_RotPos_Static);
    spine->AddChild(Node("head", scaled));
    root->AddChild(spine);
    root->AddEmptySlot();
    root->AddChild(Node("leg", new CControler_Static));
    root->AddChild(Node("tail", new CControler_RotPosScale_Static));
    // Two entries share one file name at different times.
    root->GetSounds() = {{"step.wav", 0.25f}, {"step.wav", 0.75f}};
    const std::vector<char> walk = root->SaveToMemory();
    Write(dir, "walk.anm", walk);
    // Clearing the sounds leaves the list as just its count, which is the last four bytes cut
    // below.
    root->GetSounds().clear();
    std::vector<char> bare = root->SaveToMemory();
    bare.resize(bare.size() - 4);  // no sound list at all
    Write(dir, "bare.anm", bare);
    Write(dir, "cut.anm", std::vector<char>(walk.begin(), walk.begin() + 40));
    root->DeleteTree();
    return 0;
}
