#pragma once

#include "engine/ILessonScreen.h"

#include <QList>
#include <QString>

class GrpAnalysis;
class LessonViewInfo;

// The chat counts of one capture tile.
struct AnalysisCounts {
    int all = 0;
    int yes = 0;
    int no = 0;
    int other = 0;
};

// The count table of the chapter graph: per tile (index = tile number - 1), the counts of
// every line (`all`) and of the student's own lines (`personal`).
struct AnalysisCountTable {
    QList<AnalysisCounts> all;
    QList<AnalysisCounts> personal;
};

// The chapter list's controller as its chapter dispatcher reaches it: the lesson model, the
// capture tiles, the tile being written and the count table. Its controls (the large
// capture's stroke layer `activeDraw`) are found by id.
class IAnalysisLstViewController : public ILessonScreen
{
public:
    virtual LessonViewInfo* lessonInfo() const = 0;
    // Tile n (1 to N); null for any other number.
    virtual GrpAnalysis* grpAnalysis(int n) const = 0;
    virtual int tarCapNo() const = 0;
    virtual AnalysisCountTable& objCntResponse() = 0;
};
