#pragma once

#include "engine3D/core/NodeLoader.h"

class CMaterial;

// Materials whose names ask for detail coordinates ("mtl=diffuseDetail") get
// them from world space as the scene loads; with logging, each one found is
// noted in the log.
class CDetailMaterialCallBack : public CNodeLoaderMaterialCallBack {
public:
    explicit CDetailMaterialCallBack(bool logging = false) : logging(logging) {}
    void OnMaterial(CMaterial* material) override;

private:
    bool logging;
};
