Sub Main()
    Dim a(1 To 3) As Integer, m(2, 1 To 2), d() As String
    Dim i As Integer, j As Integer, x
    For i = 1 To 3: a(i) = i * i: Next
    Debug.Print LBound(a); UBound(a); a(1) + a(2) + a(3)
    For i = 0 To 2
        For j = 1 To 2
            m(i, j) = i * 10 + j
        Next j
    Next i
    Debug.Print m(2, 2); UBound(m, 1); LBound(m, 2)
    ReDim d(2)
    d(0) = "x": d(1) = "y": d(2) = "z"
    ReDim Preserve d(4)
    d(4) = "w"
    Debug.Print Join(d, "-"); UBound(d)
    x = Array(1, "two", 3.5)
    For Each v In x
        Debug.Print TypeName(v); " ";
    Next
    Debug.Print
    x = Split("a,b,,c", ",")
    Debug.Print UBound(x); x(3)
    Debug.Print IsArray(x); IsArray(i)
    Erase a
    Debug.Print a(2)
    Debug.Print a(4)
End Sub
