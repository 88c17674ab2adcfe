#pragma once

#include <QPixmap>
#include <QWidget>

// A banner: shows its picture at the picture's own size from the top-left
// corner, clipped at its edges, with a hand cursor; a click opens `URL`
// with the user's default handler. An empty `URL` opens nothing.
class LinkImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString URL READ url WRITE setUrl)
public:
    explicit LinkImage(QWidget *parent = nullptr);

    QString url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }

    QPixmap picture() const { return m_picture; }
    void setPicture(const QPixmap &picture);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_url;
    QPixmap m_picture;
};
