#pragma once
#include <cstdint>
#include <string>

class Machine;

// The link to the vision program: reference pose, rotation offset and project file.
class CVisionSystem {
public:
    explicit CVisionSystem(Machine& m) : m(m) {}

    // Element 0..2 (X, Y, angle) of the reference pose := value / 1000; always 0.
    int16_t ASIGN_Ref_WorldPosition(int16_t element, double value);
    double ThetaOffset() const;
    void ThetaOffset(double v);
    std::string ProjectFile() const;
    void ProjectFile(const std::string& name);
    void load_project(const std::string& path);

private:
    Machine& m;
};
