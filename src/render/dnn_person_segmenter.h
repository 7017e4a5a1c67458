#pragma once
// The person segmenter that runs a segmentation network (OpenCV DNN) on the camera picture.
//
// The network takes the whole picture scaled to 256 columns RGB (0...1): 256 rows for a square
// or narrower picture, fewer for a wider one (in steps of 16: a 4:3 picture 192), or 144 by a
// second network, made for such pictures, for a picture at least 1.5 times as wide as high; it
// gives each pixel the probability that it shows a person. Networks of this kind also mark pets,
// furniture or an empty room's shapes as "person", so the probability alone does not decide
// presence: a frontal face must be found (OpenCV's LBP face cascade) in the upper part of the
// marked region, on marked pixels. Only the marked regions that hold a face are kept, with their
// soft edges. The mask has the network's size.
//
// Threads: `personMask` may run on several threads at once; each call borrows a network and a
// face detector from a small pool (one per concurrent caller, made on demand and kept).

#include "render/person_segmenter.h"

#include <filesystem>
#include <memory>
#include <string>

namespace zv {

// The files the segmenter needs.
struct PersonModelFiles {
    std::filesystem::path model;           // the ONNX network, 256 columns by up to 256 rows
    std::filesystem::path faceCascade;     // an OpenCV cascade of frontal faces (XML)
    std::filesystem::path landscapeModel;  // the ONNX network for wide pictures, 256 × 144
};

// The segmenter for `files`, or null when a file is missing, unreadable or not the expected
// network (`why` then says what was wrong). Loading runs the network once on a blank picture.
std::unique_ptr<PersonSegmenter> makeDnnPersonSegmenter(const PersonModelFiles& files, std::string* why = nullptr);

// Where this installation keeps the segmenter's files: the networks under "share/zorvella/models"
// beside the program, else in the configured install or build folder; the face cascade from
// OpenCV's data. Paths are empty when nothing is found.
PersonModelFiles installedPersonModelFiles();

// The network segmenter for `files` when they are there and load, else the default one (finds
// nobody), saying why in one log line (once per process).
std::unique_ptr<PersonSegmenter> makePersonSegmenterOrDefault(const PersonModelFiles& files);

// The segmenter the compositor uses when it is given none: the same for the installed files.
std::unique_ptr<PersonSegmenter> makeInstalledPersonSegmenter();

}  // namespace zv
