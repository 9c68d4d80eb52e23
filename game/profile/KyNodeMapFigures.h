#pragma once

// Where a newly generated node map reads the players' figures: the metrics'
// average performance score per level and the game performance value. The
// game installs an answer; without one a node map takes 1000 and 0.
class IKyNodeMapFigures
{
public:
    virtual ~IKyNodeMapFigures() = default;
    // False when the figure is not known.
    virtual bool GetAveragePerformancePerLevel(float& out) = 0;
    virtual bool GetGamePerformance(double& out) = 0;
};

void SetNodeMapFigures(IKyNodeMapFigures* figures);
IKyNodeMapFigures* GetNodeMapFigures();
