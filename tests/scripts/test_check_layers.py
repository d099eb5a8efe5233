#!/usr/bin/env python3
"""scripts/check_layers.py against the real tree and against includes planted
into a copy of it: each planted include must make the check fail."""
import io
import os
import shutil
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import check_layers  # noqa: E402

SRC = os.path.join(ROOT, "src")


def run(src):
    out = io.StringIO()
    with redirect_stdout(out):
        rc = check_layers.check(src)
    return rc, out.getvalue()


class CheckLayersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="check_layers_")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def planted(self, name, plants):
        """A copy of src/ with lines appended: {file: [lines]} or new files."""
        src = os.path.join(self.tmp, name)
        shutil.copytree(SRC, src)
        for rel, lines in plants.items():
            with open(os.path.join(src, rel), "a") as f:
                f.write("\n" + "\n".join(lines) + "\n")
        return src

    def test_real_tree_passes(self):
        rc, out = run(SRC)
        self.assertEqual(rc, 0, out)
        self.assertIn("0 includes against the rank map", out)

    # (case, planted lines, text the failure names)
    FAILING = [
        ("can_includes_vm", {"can/ucan.cpp": ['#include "script/cli_script_fused.h"']},
         "can includes script"),
        ("display_includes_runtime_new", {"display/disp_colors.cpp": ['#include "runtime/appl_tick.h"']},
         "display includes runtime"),
        ("model_includes_engine", {"model/appl_data.h": ['#include "display/disp_page.h"']},
         "model includes display"),
        ("lcd_includes_devices", {"display/lcd/lcd_driver.cpp": ['#include "devices/contrast.h"']},
         "lcd includes devices"),
        ("lcd_includes_display", {"display/lcd/lcd_text.cpp": ['#include "display/disp_page.h"']},
         "lcd includes display"),
        ("qt_in_engine", {"display/lcd/color_tables.cpp": ["#include <QWidget>"]},
         "no Qt below the tool layer"),
        ("editor_includes_shell", {"pageeditor/app_check.cpp": ['#include "shell/main_form.h"']},
         "editors includes shell"),
        ("toolbase_includes_editor", {"toolbase/rtf_buf.cpp": ['#include "pageeditor/page_tab.h"']},
         "toolbase includes editors"),
        ("pageeditor_includes_scripteditor", {"pageeditor/app_check.cpp": ['#include "scripteditor/debug_views.h"']},
         "pageeditor and scripteditor share rank editors"),
        ("appeditors_includes_pageeditor", {"appeditors/event_tables.cpp": ['#include "pageeditor/page_tab.h"']},
         "appeditors and pageeditor share rank editors"),
        ("scripteditor_includes_windows", {"scripteditor/tscmd_form.cpp": ['#include "windows/lcd_emu_form.h"']},
         "scripteditor and windows share rank editors"),
        ("windows_includes_appeditors", {"windows/scr_shot_form.cpp": ['#include "appeditors/var_panel.h"']},
         "windows and appeditors share rank editors"),
        ("group_over_limit", {f"base/ring{i}.h": [f'#include "base/ring{(i + 1) % (check_layers.GROUP_LIMIT + 1)}.h"']
                              for i in range(check_layers.GROUP_LIMIT + 1)},
         "modules include each other"),
    ]

    def test_planted_includes_fail(self):
        for case, plants, reason in self.FAILING:
            with self.subTest(case=case):
                rc, out = run(self.planted(case, plants))
                self.assertEqual(rc, 1, out)
                self.assertIn(reason, out)


if __name__ == "__main__":
    unittest.main()
