#include "store/Unit2.h"

#include "store/Failure.h"

TData::TData(const std::function<void(const QString &)> &reportOpenFailure, const QString &fileName)
    : ADOConnection1(fileName),
      LB(ADOConnection1, QStringLiteral("LB"), Dataset::Kind::Table, QStringLiteral("类别")),
      BZ(ADOConnection1, QStringLiteral("BZ"), Dataset::Kind::Table, QStringLiteral("笔记")),
      QBZ(ADOConnection1, QStringLiteral("QBZ"), Dataset::Kind::Query),
      ADOQuery1(ADOConnection1, QStringLiteral("ADOQuery1"), Dataset::Kind::Query),
      ADOQuery2(ADOConnection1, QStringLiteral("ADOQuery2"), Dataset::Kind::Query),
      ADOQuery3(ADOConnection1, QStringLiteral("ADOQuery3"), Dataset::Kind::Query),
      ADOQuery4(ADOConnection1, QStringLiteral("ADOQuery4"), Dataset::Kind::Query),
      CurrentCategory(ADOConnection1, QStringLiteral("CurrentCategory"), Dataset::Kind::Query)
{
    // The tree and the results list read titles only, and nobody reads the
    // rows of the note table or of a category's note count: with 100,000
    // notes no content is read until a note is opened.
    QBZ.setReadFields({QStringLiteral("标题")});
    ADOQuery3.setReadFields({QStringLiteral("标题")});
    BZ.setCountOnly(true);
    ADOQuery2.setCountOnly(true);

    try {
        ADOConnection1.ensureOpen();
    } catch (const Failure &failure) {
        reportOpenFailure(failure.message());
    }
}
