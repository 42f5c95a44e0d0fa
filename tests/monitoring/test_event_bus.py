import sys

import pytest

from kinetra import EventBus
from support import in_thread

FOREIGN = "kinetra::event_bus_api::PyEventBus is unsendable, but sent to another thread"
METHODS = ["pending_count", "listener_count", "total_published", "total_dispatched",
           "drain_as_strings", "pending_kind_names", "clear", "flush"]


def test_new_bus_is_empty():
    b = EventBus()
    for m in ("pending_count", "listener_count", "total_published", "total_dispatched"):
        assert getattr(b, m)() == 0
    assert b.drain_as_strings() == [] and b.pending_kind_names() == []
    assert b.flush() is None and b.clear() is None
    assert b.pending_count() == 0 and b.total_dispatched() == 0


@pytest.mark.parametrize("method", METHODS)
def test_other_threads_are_refused(method):
    b = EventBus()
    e = in_thread(getattr(b, method))
    assert type(e) is RuntimeError and str(e) == FOREIGN
    assert getattr(b, method)() in (0, [], None)


def test_dropped_on_another_thread_is_reported(monkeypatch):
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: reports.append(u.exc_value))
    holder = [EventBus()]
    assert in_thread(lambda: holder.pop() and None) is None
    assert [type(r) for r in reports] == [RuntimeError]
    assert str(reports[0]) == (
        "kinetra::event_bus_api::PyEventBus is unsendable, but is being dropped on another thread"
    )


def test_class_shape():
    assert EventBus.__text_signature__ == "()"
    for m in METHODS:
        assert getattr(EventBus, m).__text_signature__ == "($self)"
    with pytest.raises(TypeError):
        EventBus(None)
