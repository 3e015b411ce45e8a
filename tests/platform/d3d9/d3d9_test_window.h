// An offscreen window for the Direct3D device: an OpenGL context on an
// offscreen surface, and a framebuffer object standing in for what the
// window shows, sized in device pixels.
#pragma once

#include "d3d_window.h"

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <cmath>
#include <memory>

class TestWindow : public D3DWindow {
public:
    TestWindow(int logicalWidth, int logicalHeight, qreal ratio = 1.0)
        : width_(static_cast<int>(std::lround(logicalWidth * ratio))),
          height_(static_cast<int>(std::lround(logicalHeight * ratio)))
    {
        surface_.create();
        makeContext();
    }
    ~TestWindow() override
    {
        context_->makeCurrent(&surface_);
        shown_.reset();
        context_->doneCurrent();
    }

    // What a reparented widget goes through: its context goes, with every
    // OpenGL object made in it, and a new one takes its place.
    void replaceContext()
    {
        context_->makeCurrent(&surface_);
        shown_.reset();
        context_->doneCurrent();
        // As a widget does, the context is still ours while it goes: those
        // told of its end may make it current once more.
        delete context_.get();
        context_.release();
        makeContext();
    }

    bool makeCurrent() override { return context_->makeCurrent(&surface_); }
    QOpenGLContext* context() const override { return context_.get(); }
    int pixelWidth() const override { return width_; }
    int pixelHeight() const override { return height_; }
    unsigned framebuffer() const override { return shown_->handle(); }
    void showFrame() override { ++framesShown; }
    bool isLost() const override { return lost; }

    // What the window shows, top row first.
    QImage shownImage()
    {
        context_->makeCurrent(&surface_);
        return shown_->toImage().convertToFormat(QImage::Format_RGB32);
    }

    int framesShown = 0;
    bool lost = false;

private:
    void makeContext()
    {
        context_ = std::make_unique<QOpenGLContext>();
        context_->create();
        context_->makeCurrent(&surface_);
        shown_ = std::make_unique<QOpenGLFramebufferObject>(width_, height_);
    }

    int width_;
    int height_;
    QOffscreenSurface surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> shown_;
};
