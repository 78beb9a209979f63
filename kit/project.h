// A project folder: the show's data as files a person edits, and the way
// back to a data library and a module.
//
//   DIR/pictures/NAME.png   each picture of the library (NAME.pcx is taken as
//                           it is, when there is no NAME.png)
//   DIR/scenes/NAME.3ds     each scene
//   DIR/muzo.xm             the module
//   DIR/extra/NAME          members the show does not use, kept as they are
//   DIR/members.md          what each member is for (written by unpack)
//
// Errors and problems come back as text; nothing here exits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProjectFile {
    std::string path; // inside the folder: "pictures/intro.png"
    std::vector<uint8_t> bytes;
};

// The files of a project folder from a library's bytes and a module's (which
// may be empty: then no muzo.xm). A picture the demo's reader would refuse,
// or one of another size than its plane, is kept as its PCX bytes, with a
// line on `notes`. False with *error set when the library cannot be walked.
bool project_unpack(const std::vector<uint8_t> &library, const std::vector<uint8_t> &music,
                    std::vector<ProjectFile> &files, std::vector<std::string> &notes,
                    std::string *error);

// Writes the files under dir (making the folders); false with *error set on
// the first that cannot be written.
bool project_write(const std::string &dir, const std::vector<ProjectFile> &files,
                   std::string *error);

struct ProjectBuild {
    std::vector<uint8_t> library; // the pictures, the scenes, then the extra members
    std::vector<uint8_t> music;   // the module's bytes
    // One line for each problem, naming the project file: a missing file, a
    // picture of the wrong size or kind, what `velmora-kit check` finds.
    std::vector<std::string> problems;
};

// Reads the folder, converts the PNG pictures to PCX in the form each plane
// needs and packs the library. The build is usable when `problems` is empty.
void project_build(const std::string &dir, ProjectBuild &out);
